// The high-score file: the best score kept between runs in score.dat in the
// working directory, one integer as one free-form record. The file is opened
// on channel 200 for one load or one save and closed at once; every failure to
// open, read or write it ends the program with its error number.
#pragma once

#include <string_view>

#include "game/state.h"

namespace pakupaku {

struct Runtime;

inline constexpr std::string_view kScoreFileName = "score.dat";
inline constexpr std::int32_t kScoreChannel = 200;

// Reads the best score into `highScore` at start-up: the first value of the
// file, by the same rules as a typed answer. A missing file, or one that holds
// no value at all (empty, or only blanks and line ends), is a best of 0; the
// load never creates the file. A value that cannot be read ends the program.
void loadHighScore(Runtime& runtime, GameState& state);

// Rewrites score.dat to hold `highScore` alone, creating it when it is
// missing. A failure ends the program; the file then keeps what reached it.
void saveHighScore(Runtime& runtime, const GameState& state);

}  // namespace pakupaku
