#include "platform/console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pakupaku {
namespace {

// UTF-16 of the characters the cases use, written out by hand.
const std::wstring kReplacement = L"\xFFFD";
const std::wstring kWaveDash = L"\xFF5E";      // fullwidth tilde
const std::wstring kDoubleCircle = L"\x25CE";  // ◎
const std::wstring kHiraganaA = L"\x3042";     // あ
const std::wstring kHalfwidthA = L"\xFF71";    // ｱ

// Runs the writes through one converter, with an output window of `room`
// units, and gives what each write produced.
std::vector<std::wstring> convertWrites(const std::vector<std::string>& writes,
                                        std::size_t room = 512) {
  ConsoleText text;
  std::vector<std::wstring> produced;
  std::vector<wchar_t> window(room);
  for (const std::string& write : writes) {
    std::wstring out;
    std::string_view rest = write;
    while (!rest.empty()) {
      std::size_t made = text.convert(rest, window);
      out.append(window.data(), made);
    }
    produced.push_back(out);
  }
  return produced;
}

struct ConversionCase {
  const char* name;
  std::vector<std::string> writes;     // Shift-JIS bytes, one string a write
  std::vector<std::wstring> expected;  // UTF-16 each write gives
};

TEST(ConsoleText, ConvertsCodePage932ToUtf16WriteByWrite) {
  const ConversionCase cases[] = {
      {"ASCII, line ends and half-width katakana", {"ab 1\r\n\xB1"}, {L"ab 1\r\n" + kHalfwidthA}},
      {"0x8160 is the fullwidth tilde of code page 932",
       {"1\x81\x60"
        "2"},
       {L"1" + kWaveDash + L"2"}},
      {"a character split across two writes", {"x\x82", "\xA0y"}, {L"x", kHiraganaA + L"y"}},
      {"a lead byte, then a line end in the next write",
       {"ab\x82", "\r\n"},
       {L"ab", kReplacement + L"\r\n"}},
      // A fold at an odd column: the lead byte of ◎ ends one line, its other
      // half (itself a possible lead byte) starts the next after the line end.
      {"the halves of a character cut by a fold",
       {"a\x81", "\r\n\x9D\x81\x9D"},
       {L"a", kReplacement + L"\r\n" + kReplacement + kDoubleCircle}},
      {"single bytes code page 932 leaves undefined",
       {"\x80"
        "a\xA0"
        "b\xFD"},
       {kReplacement + L"a" + kReplacement + L"b" + kReplacement}},
      {"an undefined pair keeps its two columns",
       {"\x85\x40z"},
       {kReplacement + kReplacement + L"z"}},
      {"a lead byte before a blank", {"\x82 a"}, {kReplacement + L" a"}},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convertWrites(c.writes), c.expected);
  }
}

TEST(ConsoleText, ALongWriteComesOutWholeThroughASmallWindow) {
  std::string circles;
  std::wstring expected;
  for (int k = 0; k < 40; ++k) {
    circles += "\x81\x9D";
    expected += kDoubleCircle;
  }
  EXPECT_EQ(convertWrites({circles}, ConsoleText::kMinimumOutput),
            std::vector<std::wstring>{expected});
}

}  // namespace
}  // namespace pakupaku
