// Console text for a Windows console whose output code page is not 932: the
// game's bytes (code page 932) turned into UTF-16 for WriteConsoleW, one write
// at a time, so the text reads right on any console. Only the Windows platform
// uses it, and only for a standard stream that is a console; files and pipes
// always get the bytes unchanged.
//
// A double-byte character may be cut between two writes, or in two by a
// folded line. A character cut between writes is kept until the next write
// completes it. A half that stands alone, or a byte code page 932 does not
// define, shows as U+FFFD, one replacement per byte, so columns stay where they
// were; decoding goes on with the next byte, so nothing after a cut is lost.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace pakupaku {

class ConsoleText {
 public:
  // Room `convert` needs in its output to make progress.
  static constexpr std::size_t kMinimumOutput = 4;

  // Converts the start of `input` into `output` (at least kMinimumOutput
  // UTF-16 units) and drops what it took from `input`; returns the number of
  // units made. A lead byte that ends `input` is taken and kept for the next
  // call. Call again while `input` is not empty.
  std::size_t convert(std::string_view& input, std::span<wchar_t> output);

 private:
  unsigned char heldLead_ = 0;  // a lead byte that ended the last write, or 0
  // A line end came between a lead byte and the rest of its character, as a
  // fold puts it: the first byte after the line end is that other half.
  bool otherHalfDue_ = false;
};

}  // namespace pakupaku
