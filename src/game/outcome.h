// The outcome rules after every week: a loss, the goal, playing on after the
// goal and the ending after it, with the score and the result panels.
#pragma once

#include <cstdint>

#include "game/play_log.h"
#include "game/state.h"

namespace pakupaku {

struct Runtime;

// The score from the populations and turn after this week's advance.
std::int32_t computeScore(const GameState& state);

// Returns only when the dialogue is to go on; otherwise ends the program.
// With `log`, a score that becomes the best is noted there as it is saved.
void applyOutcome(Runtime& runtime, GameState& state, PlayLog* log = nullptr);

}  // namespace pakupaku
