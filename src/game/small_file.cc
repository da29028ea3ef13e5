/*
 * Reads a whole file only when it exists and is an ordinary file, opening it read-only into a
 * buffer one byte larger than the limit. Reading goes on until the end, a failure, or a full
 * buffer, and the handle is then closed. The result holds either the bytes, with tooLarge telling
 * whether the limit was passed, or a fault, taken from failureReason for refusals by the system.
 */
#include "game/small_file.h"

namespace pakupaku {

SmallFile readSmallFile(Platform& platform, std::string_view name, std::int32_t largest) {
  SmallFile file;
  if (!platform.fileExists(name)) {
    file.fault = "no such file";
    return file;
  }
  if (!platform.isRegularFile(name)) {
    file.fault = "not an ordinary file";
    return file;
  }
  const Opened opened = platform.openFile(name, FileAccess::readOnly, OpenMode::openExisting);
  if (opened.failure != Failure::none) {
    file.fault = failureReason(opened.failure);
    return file;
  }
  // One byte more than the largest tells a larger file apart.
  file.bytes.assign(static_cast<std::size_t>(largest) + 1, '\0');
  std::int32_t filled = 0;
  Transfer read;
  do {
    // Each read asks only for the room left, so filled never passes largest + 1; a count of 0
    // means the end.
    read = platform.readFile(opened.handle, file.bytes.data() + filled, largest + 1 - filled);
    filled += read.failure == Failure::none ? read.count : 0;
  } while (read.failure == Failure::none && read.count > 0 && filled <= largest);
  platform.closeFile(opened.handle);
  // The handle is already closed on this path, and the bytes are dropped so that a fault always
  // comes with none.
  if (read.failure != Failure::none) {
    file.fault = failureReason(read.failure);
    file.bytes.clear();
    return file;
  }
  // With largest 100 and a 150-byte file, filled stops at 101, tooLarge is true and 101 bytes
  // remain.
  file.tooLarge = filled > largest;
  file.bytes.resize(static_cast<std::size_t>(filled));
  return file;
}

const char* failureReason(Failure failure) {
  switch (failure) {
    case Failure::notFound:
      return "no such file";
    case Failure::accessDenied:
      return "permission denied";
    case Failure::tooManyFiles:
      return "too many files open";
    case Failure::deviceFull:
      return "no space left on the device";
    case Failure::invalid:
      return "the name is not valid";
    // Covers every other value, Failure::none included.
    default:
      return "the system refused it";
  }
}

}  // namespace pakupaku
