#include "platform/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/conversion_cases.h"

namespace pakupaku {
namespace {

// The characters as UTF-8 (none of the cases goes beyond U+FFFF).
std::string utf8(const std::u32string& characters) {
  std::string bytes;
  for (char32_t c : characters) {
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xC0 | (c >> 6));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xE0 | (c >> 12));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

// The characters the cases show, as a program hands them over; any other
// character is one the program never writes.
const ScreenCharacter kShown[] = {
    {0x00B1, "\xEF\xBD\xB1"},  // ｱ
    {0x8160, "\xEF\xBD\x9E"},  // ～
    {0x819D, "\xE2\x97\x8E"},  // ◎
    {0x82A0, "\xE3\x81\x82"},  // あ
};

// Runs the writes through one converter, with an output window of `room`
// bytes, and gives what each write produced.
std::vector<std::string> convertWrites(const std::vector<std::string>& writes, std::size_t room) {
  TerminalText text(kShown);
  std::vector<std::string> produced;
  std::vector<char> window(room);
  for (const std::string& write : writes) {
    std::string out;
    std::string_view rest = write;
    while (!rest.empty()) {
      std::size_t made = text.convert(rest, window);
      out.append(window.data(), made);
    }
    produced.push_back(out);
  }
  return produced;
}

TEST(TerminalText, ConvertsCodePage932ToUtf8WriteByWrite) {
  // The UTF-8 of two characters, written out by hand.
  ASSERT_EQ(utf8(conversion_cases::kDoubleCircle + conversion_cases::kReplacement),
            "\xE2\x97\x8E\xEF\xBF\xBD");
  for (const conversion_cases::Case& c : conversion_cases::cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected;
    for (const std::u32string& characters : c.expected) expected.push_back(utf8(characters));
    EXPECT_EQ(convertWrites(c.writes, c.smallestWindow ? TerminalText::kMinimumOutput : 512),
              expected);
  }
}

TEST(TerminalText, ACharacterTheTableLacksKeepsItsColumns) {
  // い and ｲ: characters of code page 932 that the program does not write.
  EXPECT_EQ(convertWrites({"a\x82\xA2\xB2z"}, 512),
            std::vector<std::string>{std::string("a")
                                         .append(utf8(conversion_cases::kReplacement +
                                                      conversion_cases::kReplacement +
                                                      conversion_cases::kReplacement))
                                         .append("z")});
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
