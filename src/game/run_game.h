// The game from start to stop: the tables, the best score from its file, the
// title banner and the pause, the first status screen, then turn after turn
// until an outcome ends the program.
#pragma once

#include "game/play_log.h"

namespace pakupaku {

struct Runtime;

// Runs the whole game. Does not return: the program ends through a stop.
// With `log`, each week the game plays and each new best score it saves is
// noted there as it happens.
[[noreturn]] void runGame(Runtime& runtime, PlayLog* log = nullptr);

}  // namespace pakupaku
