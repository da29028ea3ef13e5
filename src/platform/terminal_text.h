// Console text for a terminal that does not take Shift-JIS: the game's bytes
// (code page 932) turned into UTF-8 on their way to the screen, one write at a
// time, through the table of the characters the program writes (no
// character-set converter is loaded). Only the POSIX platform uses it, and
// only for a standard stream that is a terminal; files and pipes always get
// the bytes unchanged.
//
// A character cut between writes or by a fold is handled as ShiftJisCuts
// tells; a half that stands alone, or a character the table does not hold,
// shows as U+FFFD, one for each byte, so columns stay where they were.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/screen_characters.h"
#include "platform/shift_jis_cuts.h"

namespace pakupaku {

// Whether a character set name, as the locale reports it, is Shift-JIS or
// code page 932, whose terminals take the game's bytes as they are.
bool namesShiftJis(std::string_view codeset);

// Whether the character set of the user's locale (LC_CTYPE from the
// environment) is Shift-JIS or code page 932. Leaves the program's own locale
// as it was.
bool localeTakesShiftJis();

class TerminalText {
 public:
  // Room `convert` needs in its output to make progress.
  static constexpr std::size_t kMinimumOutput = 16;

  // Shows the characters of `characters`, which must outlive it.
  explicit TerminalText(ScreenCharacters characters) : characters_(characters) {}

  // Converts the start of `input` into `output` (at least kMinimumOutput
  // bytes) and drops what it took from `input`; returns the number of output
  // bytes made. A lead byte that ends `input` is taken and kept for the next
  // call. Call again while `input` is not empty.
  std::size_t convert(std::string_view& input, std::span<char> output);

 private:
  ScreenCharacters characters_;
  ShiftJisCuts cuts_;
};

}  // namespace pakupaku
