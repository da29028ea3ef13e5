// The score password: ten characters derived from a score through two secret
// tables, so that a score reported elsewhere can be checked.
#pragma once

#include "game/state.h"

namespace pakupaku {

// Fills the digit and letter tables; done once at start-up.
void fillPasswordTables(GameState& state);

// Builds `password` from `score`, leaving `score` divided by 1,000,000.
void buildPassword(GameState& state);

}  // namespace pakupaku
