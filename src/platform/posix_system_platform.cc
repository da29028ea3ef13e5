// The POSIX platform as the process's own. Kept apart from the platform
// itself so that another system's platform can build on its file operations.
#include "platform/posix_platform.h"
#include "platform/system_platform.h"

namespace pakupaku {

Platform& systemPlatform(ScreenCharacters shown) {
  static PosixPlatform platform(shown);
  return platform;
}

}  // namespace pakupaku
