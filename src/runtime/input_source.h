// A source of input lines with its fetch buffer: the console input, or the
// reading side of a file channel.
#pragma once

#include <cstdint>

namespace pakupaku {

struct FileChannel;

inline constexpr std::int32_t kConsoleInputCapacity = 132;
inline constexpr std::int32_t kFileBlockSize = 1024;

struct InputSource {
  char buffer[kFileBlockSize] = {};
  std::int32_t capacity = kConsoleInputCapacity;
  std::int32_t next = 0;   // index of the next unread byte
  std::int32_t last = -1;  // index of the last valid byte; -1 when empty
  bool isConsole = true;
  // When set, an end of input met before any value is a null value, not an
  // error: the statement leaves its target as it was.
  bool endIsNoValue = false;
  bool ended = false;              // the end of input has been met under endIsNoValue
  FileChannel* channel = nullptr;  // the file channel read from; none for the console
};

}  // namespace pakupaku
