// The turn dialogue: the title banner, the status screens, and one turn's
// menu, amount, week and outcome.
#pragma once

#include "game/play_log.h"
#include "game/state.h"

namespace pakupaku {

struct Runtime;

// The banner that opens the game, with its goal.
void writeTitleBanner(Runtime& runtime);

// The status screen before any week has passed: its date line is fixed text.
void writeFirstStatusScreen(Runtime& runtime, const GameState& state);

// One pass of the dialogue: the menu and the amount (asked again until the
// amount is in range), the week, its status screen and its outcome. With
// `log`, the week's addition and any best score saved are noted there.
void playTurn(Runtime& runtime, GameState& state, PlayLog* log);

}  // namespace pakupaku
