// A source of input lines with its fetch buffer: the console input, or the
// reading side of a file channel.
#pragma once

#include <cstdint>

namespace pakupaku {

struct FileChannel;

// Ctrl+Z: a console line whose last character it is ends the input, and
// inside a value it ends the number.
inline constexpr unsigned char kCtrlZ = 0x1A;

// How far the console input has looked at the line it is on, for the rule
// that a line ending in Ctrl+Z ends the input.
enum class LineWatch : std::uint8_t {
  unreached,  // the next byte begins a line nobody has taken from yet
  pending,    // the line is begun, but its end has not come in yet
  settled,    // the line's end has been seen, and it is not Ctrl+Z
};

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
  LineWatch watch = LineWatch::unreached;
  // The two bytes that came just before buffer[0], from the fetch before; a
  // line end and a Ctrl+Z may fall on either side of a fetch.
  char before[2] = {'\n', '\n'};
};

}  // namespace pakupaku
