#include "game/model.h"

namespace pakupaku {

void advanceWeek(GameState& state) {
  state.turn = static_cast<std::int32_t>(static_cast<std::uint32_t>(state.turn) + 1u);
  std::int32_t elapsed = state.turn - 1;
  state.year = elapsed / 48 + 1;
  state.month = (elapsed / 4) % 12 + 1;
  state.week = elapsed % 4 + 1;
}

}  // namespace pakupaku
