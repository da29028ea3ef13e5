// The population model: one week of growth and predation for the four
// populations, animal C's monthly decline, and the calendar.
#pragma once

#include "game/state.h"

namespace pakupaku {

// Advances the world by one week. Never fails; a population may go negative.
void advanceWeek(GameState& state);

}  // namespace pakupaku
