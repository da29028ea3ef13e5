// The outcome rules after every week: a loss, the goal, playing on after the
// goal and the ending after it, with the score and the result panels.
#pragma once

#include <cstdint>

#include "game/state.h"

namespace pakupaku {

struct Runtime;

// The score from the populations and turn after this week's advance.
std::int32_t computeScore(const GameState& state);

// Returns only when the dialogue is to go on; otherwise ends the program.
void applyOutcome(Runtime& runtime, GameState& state);

}  // namespace pakupaku
