#include "platform/console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/conversion_cases.h"

namespace pakupaku {
namespace {

// The characters as UTF-16 (none of the cases goes beyond U+FFFF, so each is
// one unit).
std::wstring utf16(const std::u32string& characters) {
  std::wstring units;
  for (char32_t c : characters) units += static_cast<wchar_t>(c);
  return units;
}

// Runs the writes through one converter, with an output window of `room`
// units, and gives what each write produced.
std::vector<std::wstring> convertWrites(const std::vector<std::string>& writes, std::size_t room) {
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

TEST(ConsoleText, ConvertsCodePage932ToUtf16WriteByWrite) {
  for (const conversion_cases::Case& c : conversion_cases::cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::wstring> expected;
    for (const std::u32string& characters : c.expected) expected.push_back(utf16(characters));
    EXPECT_EQ(convertWrites(c.writes, c.smallestWindow ? ConsoleText::kMinimumOutput : 512),
              expected);
  }
}

}  // namespace
}  // namespace pakupaku
