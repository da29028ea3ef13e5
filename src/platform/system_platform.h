// The platform of the system the game is built for. Each system's
// implementation defines `systemPlatform`, and the build compiles exactly one
// of them, so the rest of the program never names a system.
#pragma once

#include "platform/platform.h"
#include "platform/screen_characters.h"

namespace pakupaku {

// The one platform of the running process, made at its first use and kept for
// the whole run. `shown` is every character beyond ASCII the program writes,
// for a screen that shows another encoding than the program's; it must last
// as long as the process, and only the first call's counts. Only a platform
// that converts the characters itself uses it (the POSIX one, for a UTF-8
// terminal); a Windows console converts through the system's code page and
// the page's terminal decodes the bytes, so theirs ignore it, and `main` need
// not know which system it runs on.
Platform& systemPlatform(ScreenCharacters shown);

}  // namespace pakupaku
