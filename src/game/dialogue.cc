#include "game/dialogue.h"

#include "textio/io.h"
#include "textio/stop.h"

namespace pakupaku {

void writeStatusScreen(Io& io, const GameState& state) {
  (void)io;
  (void)state;
}

void playTurn(Io& io, GameState& state) {
  (void)io;
  (void)state;
}

void runGame(Io& io) { programStop(io); }

}  // namespace pakupaku
