#include "game/shown_text.h"

#include <gtest/gtest.h>

namespace pakupaku {
namespace {

TEST(ShownText, TheGamesOwnCharactersBecomeItsCodePageAndOthersAQuestionMark) {
  const std::pair<std::string, std::string> cases[] = {
      {"score.dat", "score.dat"},
      // 最高得点.html, the page's name.
      {"\xE6\x9C\x80\xE9\xAB\x98\xE5\xBE\x97\xE7\x82\xB9.html",
       "\x8D\xC5\x8D\x82\x93\xBE\x93\x5F.html"},
      // ～ is 0x8160 in code page 932.
      {"1\xEF\xBD\x9E" "2", "1\x81\x60" "2"},
      // 鬱 is no character of the game's texts; é is in no Japanese code page.
      {"\xE9\xAC\xB1.txt", "?.txt"},
      {"caf\xC3\xA9", "caf?"},
      // A byte that starts no UTF-8 character, and a character cut short.
      {"a\x93" "b", "a?b"},
      {"a\xE6\x9C", "a?"},
      {"\xE6" "ab", "?ab"},
  };
  for (const auto& [utf8, shown] : cases) {
    EXPECT_EQ(shownText(utf8), shown) << utf8;
  }
}

}  // namespace
}  // namespace pakupaku
