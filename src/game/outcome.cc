#include "game/outcome.h"

namespace pakupaku {

std::int32_t computeScore(const GameState& state) {
  (void)state;
  return 0;
}

void applyOutcome(Io& io, GameState& state) {
  (void)io;
  (void)state;
}

}  // namespace pakupaku
