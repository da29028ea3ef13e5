// The POSIX platform as the process's own. Kept apart from the platform
// itself so that another system's platform can build on its file operations
// without changing anything for the whole process.
#include <csignal>

#include "platform/posix_platform.h"
#include "platform/system_platform.h"

namespace pakupaku {
namespace {

PosixPlatform& madeForTheProcess() {
  preparePosixProcess();
  static PosixPlatform platform;
  return platform;
}

}  // namespace

void preparePosixProcess() { std::signal(SIGPIPE, SIG_IGN); }

Platform& systemPlatform() {
  static PosixPlatform& platform = madeForTheProcess();
  return platform;
}

}  // namespace pakupaku
