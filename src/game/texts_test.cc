#include "game/texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/texts_listed.h"
#include "platform/terminal_text.h"
#include "support.h"

namespace pakupaku {
namespace {

// The generator's code page is the C library's code page 932: every text's
// bytes are those of its words, ～ (0x8160) included.
TEST(Texts, EveryTextIsTheCodePage932OfItsWords) {
  for (const texts::ListedText& text : texts::kListedTexts) {
    EXPECT_EQ(support::utf8FromShiftJis(text.bytes), text.words) << text.name;
  }
}

// The widths the console's layout is built on, counted in bytes.
TEST(Texts, TheTextsHaveTheirStatedWidths) {
  const std::pair<std::string_view, std::size_t> widths[] = {
      {texts::kBannerMarks, 36},       {texts::kBannerTitle, 36},
      {texts::kBannerGoal, 36},        {texts::kBoxRule, 22},
      {texts::kFirstDateLine, 22},     {texts::kPopulationHeader, 47},
      {texts::kPanelMarks, 30},        {texts::kCongratulations, 28},
      {texts::kPasswordLabel, 16},     {texts::kGameOverLost, 28},
      {texts::kGameOverFinal, 28},     {texts::kPageHead, 37},
      {texts::kPageContent, 43},       {texts::kPageScoreLabel, 36},
      {texts::kPageDaysLabel, 10},     {texts::kPagePasswordLabel, 18},
      {texts::kPageRanking, 52},       {texts::kPageMarquee, 103},
      {texts::kPageExtraInvite, 78},   {texts::kPageFileName, 13},
  };
  for (const auto& [text, width] : widths) {
    EXPECT_EQ(text.size(), width) << support::utf8FromShiftJis(text);
  }
}

// The table a UTF-8 terminal shows the texts through holds each character as
// the C library converts it, and is sorted for the search.
TEST(Texts, TheScreenCharactersAreTheCodePage932Ones) {
  const ScreenCharacters characters = texts::kScreenCharacters;
  EXPECT_TRUE(std::is_sorted(characters.begin(), characters.end(),
                             [](const ScreenCharacter& a, const ScreenCharacter& b) {
                               return a.code <= b.code;
                             }));
  for (const ScreenCharacter& character : characters) {
    std::string bytes;
    if (character.code > 0xFF) bytes += static_cast<char>(character.code >> 8);
    bytes += static_cast<char>(character.code & 0xFF);
    EXPECT_EQ(support::utf8FromShiftJis(bytes), character.utf8) << character.code;
  }
}

// Every text reaches a UTF-8 terminal as its words: the table misses none of
// their characters.
TEST(Texts, EveryTextShowsOnAUtf8TerminalAsItsWords) {
  for (const texts::ListedText& text : texts::kListedTexts) {
    TerminalText terminal(texts::kScreenCharacters);
    std::string shown;
    std::string_view rest = text.bytes;
    char window[512];
    while (!rest.empty()) shown.append(window, terminal.convert(rest, window));
    EXPECT_EQ(shown, text.words) << text.name;
  }
}

}  // namespace
}  // namespace pakupaku
