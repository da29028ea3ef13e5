#include "game/password.h"

namespace pakupaku {

void fillPasswordTables(GameState& state) { (void)state; }

void buildPassword(GameState& state) { (void)state; }

}  // namespace pakupaku
