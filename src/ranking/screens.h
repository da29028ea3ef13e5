// A replayed game's screens in UTF-8: the game writes code page 932, and the
// pages are UTF-8. The conversion is the one a UTF-8 terminal gets, through
// the table of the characters the game writes; a byte that is none of them
// (such as one a player typed) shows as U+FFFD. One converter goes through a
// whole game, so a character cut between two writes is joined again.
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal_text.h"

namespace pakupaku::ranking {

class ScreenText {
 public:
  ScreenText();

  // The next `bytes` of the game in UTF-8, with each CR LF made one line end.
  std::string operator()(std::string_view bytes);

 private:
  TerminalText converter_;
};

}  // namespace pakupaku::ranking
