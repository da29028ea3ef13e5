// Tests of the high-score page over the in-memory platform: the exact lines of
// the clearing and the final form, the congratulation block from 1000 on, and
// that an older page leaves nothing behind.
#include "game/score_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expected_page.h"
#include "game/model.h"
#include "game/texts.h"
#include "platform/fake_platform.h"
#include "runtime/runtime.h"

namespace pakupaku {
namespace {

using support::ExpectedPage;
using support::expectedPage;
using support::PageEnd;

// The fake platform keeps the page under the name it is given.
const std::string kPageName(texts::kPageFileNameOnDisk);

// A best made in year 1, month 1, week 1 with the password "AB3C5D7E" and its
// two trailing blanks.
std::string pageFor(const char* best, PageEnd end) {
  return expectedPage(ExpectedPage{best, "AB3C5D7E  ", 1, 1, 1, end});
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
  struct Case {
    const char* what;
    std::int32_t best;
    PageForm form;
    std::string before;  // the older page; empty for none
    std::string expected;
  };
  const Case cases[] = {
      // A first clearing with a score of 15: the score right-justified in 11 columns.
      {"the clearing form", 15, PageForm::clearing, "", pageFor("         15", PageEnd::clearing)},
      {"the clearing form never congratulates", 5000, PageForm::clearing, "",
       pageFor("       5000", PageEnd::clearing)},
      {"the final form below 1000", 999, PageForm::final, "",
       pageFor("        999", PageEnd::final)},
      {"the final form from 1000 on", 1000, PageForm::final, "",
       pageFor("       1000", PageEnd::congratulating)},
      {"over an older, longer page", 15, PageForm::clearing, std::string(3000, 'x'),
       pageFor("         15", PageEnd::clearing)},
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
  EXPECT_EQ(write(15, PageForm::clearing),
            expectedPage(ExpectedPage{"         15", "AB3C5D7E  ", 2, 2, 1, PageEnd::clearing}));
}

}  // namespace
}  // namespace pakupaku
