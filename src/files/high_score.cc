#include "files/high_score.h"

namespace pakupaku {

void loadHighScore(Io& io, GameState& state) {
  (void)io;
  (void)state;
}

void saveHighScore(Io& io, const GameState& state) {
  (void)io;
  (void)state;
}

}  // namespace pakupaku
