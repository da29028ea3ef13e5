// The high-score file: the best score kept between runs in score.dat, one
// integer on one line.
#pragma once

#include "game/state.h"

namespace pakupaku {

struct Io;

// Reads the best score into `highScore` at start-up.
void loadHighScore(Io& io, GameState& state);

// Rewrites score.dat to hold `highScore`. A failure ends the program.
void saveHighScore(Io& io, const GameState& state);

}  // namespace pakupaku
