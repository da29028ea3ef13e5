// The cases the two converters of the game's code page 932 bytes share: the
// terminal's, which gives UTF-8, and the Windows console's, which gives
// UTF-16. Each case is the bytes of one or more writes through one converter
// and the characters each write must give, as code points; each test writes
// them out in its own encoding.
#pragma once

#include <string>
#include <vector>

namespace pakupaku::conversion_cases {

// The characters the cases use.
inline const std::u32string kReplacement = U"\uFFFD";
inline const std::u32string kWaveDash = U"\uFF5E";      // fullwidth tilde
inline const std::u32string kDoubleCircle = U"\u25CE";  // ◎
inline const std::u32string kHiraganaA = U"\u3042";     // あ
inline const std::u32string kHalfwidthA = U"\uFF71";    // ｱ

struct Case {
  const char* name;
  std::vector<std::string> writes;       // Shift-JIS bytes, one string a write
  std::vector<std::u32string> expected;  // the characters each write gives
  bool smallestWindow = false;           // the output window is the converter's smallest, else 512
};

inline std::vector<Case> cases() {
  // 40 ◎ in one write: far more than the smallest window holds.
  std::string circles;
  std::u32string fortyCircles;
  for (int k = 0; k < 40; ++k) {
    circles += "\x81\x9D";
    fortyCircles += kDoubleCircle;
  }
  return {
      {"ASCII, line ends and half-width katakana", {"ab 1\r\n\xB1"}, {U"ab 1\r\n" + kHalfwidthA}},
      {"0x8160 is the fullwidth tilde of code page 932",
       {"1\x81\x60"
        "2"},
       {U"1" + kWaveDash + U"2"}},
      {"a character split across two writes", {"x\x82", "\xA0y"}, {U"x", kHiraganaA + U"y"}},
      {"a lead byte, then a line end in the next write",
       {"ab\x82", "\r\n"},
       {U"ab", kReplacement + U"\r\n"}},
      // A fold at an odd column: the lead byte of ◎ ends one line, its other
      // half (itself a possible lead byte) starts the next after the line end.
      {"the halves of a character cut by a fold",
       {"a\x81", "\r\n\x9D\x81\x9D"},
       {U"a", kReplacement + U"\r\n" + kReplacement + kDoubleCircle}},
      {"single bytes code page 932 leaves undefined",
       {"\x80"
        "a\xA0"
        "b\xFD"},
       {kReplacement + U"a" + kReplacement + U"b" + kReplacement}},
      {"an undefined pair keeps its two columns",
       {"\x85\x40z"},
       {kReplacement + kReplacement + U"z"}},
      {"a lead byte before a blank", {"\x82 a"}, {kReplacement + U" a"}},
      {"a long write comes out whole through the smallest window", {circles}, {fortyCircles}, true},
  };
}

}  // namespace pakupaku::conversion_cases
