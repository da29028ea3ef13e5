// The POSIX platform as the process's own. Kept apart from the platform
// itself so that another system's platform can build on its file operations
// without changing anything for the whole process.
#include <csignal>

#include "platform/posix_platform.h"
#include "platform/system_platform.h"

namespace pakupaku {
namespace {

PosixPlatform& madeForTheProcess(ScreenCharacters shown) {
  preparePosixProcess();
  static PosixPlatform platform(shown);
  return platform;
}

}  // namespace

void preparePosixProcess() { std::signal(SIGPIPE, SIG_IGN); }

Platform& systemPlatform(ScreenCharacters shown) {
  static PosixPlatform& platform = madeForTheProcess(shown);
  return platform;
}

}  // namespace pakupaku
