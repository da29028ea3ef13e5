// Text that comes from outside the game in UTF-8 (a command-line argument, a
// file's name as the system gives it) turned into the game's code page, so
// that the program writes it like its own texts. Only the game's own
// characters are known (those its texts hold), so no character-set converter
// is needed: that covers every name the game makes.
#pragma once

#include <string>
#include <string_view>

namespace pakupaku {

// `utf8` in code page 932: ASCII as it is, each character the game's texts
// hold as its code, and any other character, or a byte that is no UTF-8, as
// one "?".
std::string shownText(std::string_view utf8);

}  // namespace pakupaku
