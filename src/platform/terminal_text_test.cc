#include "platform/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_platform.h"

namespace pakupaku {
namespace {

// UTF-8 of the characters the cases use, written out by hand.
const std::string kReplacement = "\xEF\xBF\xBD";   // U+FFFD
const std::string kWaveDash = "\xEF\xBD\x9E";      // U+FF5E, fullwidth tilde
const std::string kDoubleCircle = "\xE2\x97\x8E";  // U+25CE ◎
const std::string kHiraganaA = "\xE3\x81\x82";     // U+3042 あ
const std::string kHalfwidthA = "\xEF\xBD\xB1";    // U+FF71 ｱ

// Runs the writes through one converter, with an output window of `room`
// bytes, and gives what each write produced.
std::vector<std::string> convertWrites(const std::vector<std::string>& writes,
                                       std::size_t room = 512) {
  std::unique_ptr<TerminalText> text = TerminalText::open();
  std::vector<std::string> produced;
  if (text == nullptr) {
    ADD_FAILURE() << "no code page 932 conversion in the C library";
    return produced;
  }
  std::vector<char> window(room);
  for (const std::string& write : writes) {
    std::string out;
    std::string_view rest = write;
    while (!rest.empty()) {
      std::size_t made = text->convert(rest, window);
      out.append(window.data(), made);
    }
    produced.push_back(out);
  }
  return produced;
}

struct ConversionCase {
  const char* name;
  std::vector<std::string> writes;    // Shift-JIS bytes, one string a write
  std::vector<std::string> expected;  // UTF-8 bytes each write gives
};

TEST(TerminalText, ConvertsCodePage932ToUtf8WriteByWrite) {
  const ConversionCase cases[] = {
      {"ASCII, line ends and half-width katakana", {"ab 1\r\n\xB1"}, {"ab 1\r\n" + kHalfwidthA}},
      {"0x8160 is the fullwidth tilde of code page 932",
       {"1\x81\x60"
        "2"},
       {"1" + kWaveDash + "2"}},
      {"a character split across two writes", {"x\x82", "\xA0y"}, {"x", kHiraganaA + "y"}},
      {"a lead byte, then a line end in the next write",
       {"ab\x82", "\r\n"},
       {"ab", kReplacement + "\r\n"}},
      // A fold at an odd column: the lead byte of ◎ ends one line, its other
      // half (itself a possible lead byte) starts the next after the line end.
      {"the halves of a character cut by a fold",
       {"a\x81", "\r\n\x9D\x81\x9D"},
       {"a", kReplacement + "\r\n" + kReplacement + kDoubleCircle}},
      {"single bytes code page 932 leaves undefined",
       {"\x80"
        "a\xA0"
        "b\xFD"},
       {kReplacement + "a" + kReplacement + "b" + kReplacement}},
      {"an undefined pair keeps its two columns",
       {"\x85\x40z"},
       {kReplacement + kReplacement + "z"}},
      {"a lead byte before a blank", {"\x82 a"}, {kReplacement + " a"}},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convertWrites(c.writes), c.expected);
  }
}

TEST(TerminalText, ALongWriteComesOutWholeThroughASmallWindow) {
  std::string circles;
  std::string expected;
  for (int k = 0; k < 40; ++k) {
    circles += "\x81\x9D";
    expected += kDoubleCircle;
  }
  EXPECT_EQ(convertWrites({circles}, TerminalText::kMinimumOutput),
            std::vector<std::string>{expected});
}

TEST(TerminalText, KnowsTheNamesOfShiftJis) {
  const std::pair<const char*, bool> names[] = {
      {"SHIFT_JIS", true},       {"Shift_JIS", true},   {"SJIS", true},
      {"CP932", true},           {"WINDOWS-31J", true}, {"UTF-8", false},
      {"ANSI_X3.4-1968", false}, {"EUC-JP", false},     {"SHIFT_JISX0213", false},
  };
  for (const auto& [name, shiftJis] : names) {
    EXPECT_EQ(namesShiftJis(name), shiftJis) << name;
  }
}

}  // namespace
}  // namespace pakupaku
