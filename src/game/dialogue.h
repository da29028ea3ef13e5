// The main routine: start-up (tables, best score, title banner, pause, first
// status screen) and the turn dialogue, which runs until an outcome ends the
// program.
#pragma once

#include "game/state.h"

namespace pakupaku {

struct Runtime;

// Runs the whole game. Does not return: the program ends through a stop.
[[noreturn]] void runGame(Runtime& runtime);

}  // namespace pakupaku
