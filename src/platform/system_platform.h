// The platform of the system the game is built for. Each system's
// implementation defines `systemPlatform`, and the build compiles exactly one
// of them, so the rest of the program never names a system.
#pragma once

#include "platform/platform.h"

namespace pakupaku {

// The one platform of the running process, made at its first use and kept for
// the whole run.
Platform& systemPlatform();

}  // namespace pakupaku
