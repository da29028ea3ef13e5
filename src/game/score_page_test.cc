// Tests of the high-score page over the in-memory platform: the exact lines of
// the clearing and the final form, the congratulation block from 1000 on, and
// that an older page leaves nothing behind.
#include "game/score_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/model.h"
#include "game/texts.h"
#include "platform/fake_platform.h"
#include "runtime/runtime.h"

namespace pakupaku {
namespace {

const std::string kHome(texts::kHomeAddress);
const std::string kExtra(texts::kExtraAddress);
// The fake platform keeps the page under the name it is given.
const std::string kPageName(texts::kPageFileNameOnDisk);

// One line of the file: every line begins with a blank and ends with CR LF.
std::string line(std::string_view text) {
  std::string bytes = " ";
  bytes.append(text);
  bytes.append("\r\n");
  return bytes;
}

// Lines 1 to 8, common to both forms, for a best made in year 1, month 1,
// week 1 with the password "AB3C5D7E" and its two trailing blanks.
std::string commonLines(const std::string& scoreField) {
  return line(texts::kPageHtml) + line(texts::kPageHead) + line(texts::kPageContent) +
         line(std::string(texts::kPageScoreLabel) + scoreField +
              std::string(texts::kPageDaysLabel)) +
         // "　　", the year in 4 columns, "年目", the month in 2, "月", the week in 2, "週目"
         line("\x81\x40\x81\x40   1\x94\x4e\x96\xda 1\x8c\x8e 1\x8f\x54\x96\xda") +
         line(std::string(texts::kPagePasswordLabel) + "AB3C5D7E  <br><br>") +
         line(texts::kPageRanking) + line("<a href=\"" + kHome + "\">");
}

class Page : public ::testing::Test {
 protected:
  Page() {
    state.year = 1;
    state.month = 1;
    state.week = 1;
    std::memcpy(state.password, "AB3C5D7E  ", kPasswordLength);
  }

  std::string write(std::int32_t best, PageForm form) {
    state.highScore = best;
    writeHighScorePage(runtime, state, form);
    EXPECT_EQ(fake.openCount(), 0);
    return fake.files[kPageName].bytes;
  }

  FakePlatform fake;
  Runtime runtime{fake};
  GameState state;
};

// The page for each form and best: the clearing form ends the document on its
// ninth line whatever the best; the final form takes a tenth, and from 1000
// on congratulates on sixteen. An older, longer page leaves no tail.
TEST_F(Page, EachFormHasItsExactLines) {
  const std::string clearingEnd = line(kHome + "</a>    <br></html>");
  const std::string finalEnd = line(kHome + "</a>    <br><br>");
  // The marquee item is 103 bytes: its first 79 fill the first line, which
  // ends in "Congratulat"; the other 24 go on the next.
  const std::string marquee =
      line(
          "<br><marquee align=\"middle\" behavior=\"alternate\"    width=\"372\">"
          "\x81\x60\x81\x60"
          "Congratulat") +
      line("ion !!\x81\x60\x81\x60</marquee><br>");
  struct Case {
    const char* what;
    std::int32_t best;
    PageForm form;
    std::string before;  // the older page; empty for none
    std::string expected;
  };
  const Case cases[] = {
      // A first clearing with a score of 15: the score right-justified in 11 columns.
      {"the clearing form", 15, PageForm::clearing, "", commonLines("         15") + clearingEnd},
      {"the clearing form never congratulates", 5000, PageForm::clearing, "",
       commonLines("       5000") + clearingEnd},
      {"the final form below 1000", 999, PageForm::final, "",
       commonLines("        999") + finalEnd + line("</html>")},
      {"the final form from 1000 on", 1000, PageForm::final, "",
       commonLines("       1000") + finalEnd + marquee + line("<br>") +
           line(texts::kPageExtraInvite) + line("<a href=\"" + kExtra + "\">") +
           line(kExtra + "</a>") + line("</html>")},
      {"over an older, longer page", 15, PageForm::clearing, std::string(3000, 'x'),
       commonLines("         15") + clearingEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    Runtime local(platform);
    if (!c.before.empty()) platform.files[kPageName].bytes = c.before;
    state.highScore = c.best;
    writeHighScorePage(local, state, c.form);
    EXPECT_EQ(platform.openCount(), 0);
    EXPECT_EQ(platform.files[kPageName].bytes, c.expected);
  }
}

TEST_F(Page, TheDateLineShowsTheDateOfTheTurn) {
  // Turn 53 is week 1 of month 2 of year 2.
  state.turn = 52;
  advanceWeek(state);
  std::string page = write(15, PageForm::clearing);
  EXPECT_NE(page.find("\r\n \x81\x40\x81\x40   2\x94\x4e\x96\xda 2\x8c\x8e 1\x8f\x54\x96\xda\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace pakupaku
