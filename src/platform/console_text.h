// Console text for a Windows console whose output code page is not 932: the
// game's bytes (code page 932) turned into UTF-16 for WriteConsoleW, one write
// at a time, so the text reads right on any console. Only the Windows platform
// uses it, and only for a standard stream that is a console; files and pipes
// always get the bytes unchanged.
//
// A character cut between writes or by a fold is handled as ShiftJisCuts
// tells; a half that stands alone, or a character code page 932 does not
// define, shows as U+FFFD, one for each byte, so columns stay where they were.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/shift_jis_cuts.h"

namespace pakupaku {

// The Windows code page of the game's bytes.
inline constexpr unsigned kCodePage = 932;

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
  ShiftJisCuts cuts_;
};

}  // namespace pakupaku
