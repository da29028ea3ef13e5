// The main routine: start-up (tables, best score, title banner, pause, first
// status screen) and the turn dialogue, which runs until an outcome ends the
// program.
#pragma once

#include "game/play_log.h"
#include "game/state.h"

namespace pakupaku {

struct Runtime;

// Runs the whole game. Does not return: the program ends through a stop.
// With `log`, each week the game plays and each new best score it saves is
// noted there as it happens.
[[noreturn]] void runGame(Runtime& runtime, PlayLog* log = nullptr);

}  // namespace pakupaku
