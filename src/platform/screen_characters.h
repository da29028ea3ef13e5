// A table of the characters beyond ASCII that the program writes, each by its
// code page 932 code with the UTF-8 a screen of that encoding shows for it.
// The platform knows no words of its own: the layer that writes the texts
// hands it their table, and a terminal that shows UTF-8 gets its characters
// from there.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pakupaku {

struct ScreenCharacter {
  std::uint16_t code;     // one byte (half-width katakana) or a lead and a trail byte
  std::string_view utf8;  // the same character in UTF-8
};

// Sorted by code, each code once.
using ScreenCharacters = std::span<const ScreenCharacter>;

}  // namespace pakupaku
