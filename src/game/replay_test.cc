#include "game/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screens.h"
#include "support.h"

namespace pakupaku {
namespace {

using support::laterWinningWeeks;
using support::losingGame;
using support::otherWonGame;
using support::winningWeeks;

// won.txt with its second line, the first amount (250), put after `blanks`
// blanks: a redirected run reads on to the value, while at a terminal a line
// of more than 130 bytes before its line end ends the game.
std::string winningWeeksWithALongLine(std::size_t blanks) {
  std::string script = winningWeeks();
  const std::size_t second = script.find('\n') + 1;
  script.insert(second, blanks, ' ');
  return script;
}

// The dates are worked out from the turn t that made the score: year
// (t - 1) / 48 + 1, month (t - 1) / 4 mod 12 + 1, week (t - 1) mod 4 + 1.
//   turn 19: year 1, month 5, week 3    turn 30: year 1, month 8, week 2
//   turn 32: year 1, month 8, week 4
// The scores and passwords are those of tests/games/README.md.
TEST(Replay, ReportsTheBestScoreTheGameShowedWithItsDateAndPassword) {
  struct Case {
    const char* what;
    std::string input;
    bool terminal;
    std::int32_t score, year, month, week;
    const char* password;
  };
  const Case cases[] = {
      {"won, then stopped", winningWeeks() + "5\n", false, 13, 1, 5, 3, "KN848880"},
      {"won at a terminal", winningWeeks() + "5\n", true, 13, 1, 5, 3, "KN848880"},
      // The best is saved before the continue prompt meets the end of input.
      {"won and cut short at the continue prompt", winningWeeks(), false, 13, 1, 5, 3, "KN848880"},
      {"cleared later with 12, then stopped", laterWinningWeeks() + "5\n", false, 12, 1, 8, 2,
       "MJ828880"},
      // 12 at turn 30, then the ending at turn 32 makes 13, a new best.
      {"played on to a better ending", laterWinningWeeks() + "0\n0\n1\n250\nk\n", false, 13, 1, 8,
       4, "KN848880"},
      // 13 at turn 19; the ending at turn 20 makes 13 again, which saves
      // nothing: the best keeps its date.
      {"played on to an ending that only equals the best", winningWeeks() + "0\n0\nk\n", false, 13,
       1, 5, 3, "KN848880"},
      {"a line of 140 bytes, redirected", winningWeeksWithALongLine(137) + "5\n", false, 13, 1, 5,
       3, "KN848880"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReplayResult result = replayRecord(recordOf(c.input, c.terminal));
    EXPECT_EQ(result.status, ReplayStatus::cleared) << result.line;
    EXPECT_EQ(result.score, c.score);
    EXPECT_EQ(result.year, c.year);
    EXPECT_EQ(result.month, c.month);
    EXPECT_EQ(result.week, c.week);
    EXPECT_EQ(result.password, c.password);
    EXPECT_EQ(result.line, "best score " + std::to_string(c.score) + ", made in year " +
                               std::to_string(c.year) + ", month " + std::to_string(c.month) +
                               ", week " + std::to_string(c.week) + ", password " + c.password);
    EXPECT_TRUE(result.screens.empty());
  }
}

TEST(Replay, AGameThatNeverReachedTheGoalIsNotCleared) {
  struct Case {
    const char* what;
    std::string input;
    bool terminal;
  };
  const Case cases[] = {
      {"lost at turn six", losingGame(), false},
      {"no input at all", "", true},
      {"cut short before the goal", winningWeeks().substr(0, 20), false},
      // The same line that a redirected run reads on (above) ends the
      // terminal's game at the first amount: 137 blanks, "250" and a line feed.
      {"a line of 140 bytes at a terminal", winningWeeksWithALongLine(137) + "5\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReplayResult result = replayRecord(recordOf(c.input, c.terminal));
    EXPECT_EQ(result.status, ReplayStatus::neverCleared);
    EXPECT_EQ(result.line, "the game never reached the goal");
    EXPECT_EQ(result.score, 0);
    EXPECT_EQ(result.password, "");
  }
}

TEST(Replay, RefusesWhatIsNotAWholeRecord) {
  const std::string won = winningWeeks() + "5\n";
  const std::string header = recordHeader(false);
  // Filled up with blank lines the game never reads, after its stop.
  std::string largest = recordOf(won, false);
  largest.resize(static_cast<std::size_t>(kLargestRecord), '\n');
  struct Case {
    const char* what;
    std::string record;
    const char* line;
  };
  const Case cases[] = {
      {"an empty file", "", "not a record: it does not begin as a record does"},
      {"the answers alone", won, "not a record: it does not begin as a record does"},
      {"a header cut short", header.substr(0, header.size() - 1),
       "a damaged record: its first line does not end"},
      {"another version", "pakupaku record 2 redirected\n" + won,
       "a damaged record: its version 2 is not one this program replays"},
      {"no version", "pakupaku record \n" + won,
       "a damaged record: its version is not one this program replays"},
      // The record's bytes are not shown: they could drive a terminal.
      {"a version that is no number", "pakupaku record \x1b[2J terminal\n" + won,
       "a damaged record: its version is not one this program replays"},
      {"an unknown standard input", "pakupaku record 1 keyboard\n" + won,
       "a damaged record: its first line does not say what standard input was"},
      {"a line end before the header's end", "pakupaku record 1\nterminal\n" + won,
       "a damaged record: its first line does not say what standard input was"},
      {"a CR LF header", "pakupaku record 1 terminal\r\n" + won,
       "a damaged record: its first line does not say what standard input was"},
      {"one byte too many", largest + "\n",
       "not a record: it is larger than any record (65536 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReplayResult result = replayRecord(c.record, true);
    EXPECT_EQ(result.status, ReplayStatus::badRecord);
    EXPECT_EQ(result.line, c.line);
    EXPECT_TRUE(result.screens.empty());
  }
  EXPECT_EQ(replayRecord(largest).status, ReplayStatus::cleared);
}

// The won game's weeks as won.txt scripts them, two lines a week (the
// population's number, then the amount), in the identity's encoding: the
// number, then the amount in two bytes, high byte first.
std::string winningWeeksNoted() {
  std::string noted;
  const std::string script = winningWeeks();
  std::size_t at = 0;
  while (at < script.size()) {
    const std::size_t amountAt = script.find('\n', at) + 1;
    const std::size_t end = script.find('\n', amountAt);
    const int amount = std::stoi(script.substr(amountAt, end - amountAt));
    noted += static_cast<char>(std::stoi(script.substr(at, amountAt - at)));
    noted += static_cast<char>(amount >> 8);
    noted += static_cast<char>(amount & 0xff);
    at = end + 1;
  }
  return noted;
}

TEST(ReplayIdentity, IsTheWeeksUpToTheBestScoreWhateverBytesTheGameCameIn) {
  const std::string identity = winningWeeksNoted();
  ASSERT_EQ(identity.size(), 18u * 3);
  for (const support::GameVariant& variant : support::sameWonGame()) {
    SCOPED_TRACE(variant.what);
    const ReplayResult result = replayRecord(recordOf(variant.input, variant.terminal));
    EXPECT_EQ(result.status, ReplayStatus::cleared) << result.line;
    EXPECT_EQ(result.score, 13);
    EXPECT_EQ(result.identity, identity);
  }
}

TEST(ReplayIdentity, DiffersBetweenGamesThatDidDifferentThings) {
  const std::string won = replayRecord(recordOf(winningWeeks() + "5\n", false)).identity;
  // A week with nothing added is one byte 0.
  const std::string laterStopped = laterWinningWeeks() + "5\n";
  const std::string laterPlayedOn = laterWinningWeeks() + "0\n0\n1\n250\nk\n";
  const std::string later = replayRecord(recordOf(laterStopped, false)).identity;
  const std::string playedOn = replayRecord(recordOf(laterPlayedOn, false)).identity;
  EXPECT_EQ(later.size(), 29u * 3);
  // Played on to a better ending: a week with nothing, then 250 plants.
  EXPECT_EQ(playedOn, later + std::string("\0\1\0\xfa", 4));
  EXPECT_NE(later, won);
  // The same score and password, in games that added other amounts.
  std::vector<std::string> others;
  for (int n = 0; n < 1 << 18; n += 257) {
    const ReplayResult other = replayRecord(recordOf(otherWonGame(n), false));
    ASSERT_EQ(other.status, ReplayStatus::cleared) << n << ": " << other.line;
    EXPECT_EQ(other.score, 13);
    EXPECT_EQ(other.password, "KN848880");
    others.push_back(other.identity);
  }
  EXPECT_EQ(others[0], won);
  std::sort(others.begin(), others.end());
  EXPECT_EQ(std::unique(others.begin(), others.end()), others.end());
  // A game that never cleared has none.
  EXPECT_EQ(replayRecord(recordOf(losingGame(), false)).identity, "");
}

// The header is stored with every record, so its bytes must not change.
TEST(Replay, ARecordIsItsHeaderLineThenTheBytesRead) {
  EXPECT_EQ(recordOf("1\n250\n", true), "pakupaku record 1 terminal\n1\n250\n");
  EXPECT_EQ(recordOf("", false), "pakupaku record 1 redirected\n");
  EXPECT_EQ(recordHeader(true), "pakupaku record 1 terminal\n");
}

// At a terminal each read takes one line, and standard input and output are
// one interactive console: the screens are those the player saw, from the
// hand-written screens of the losing game, then the stop line.
TEST(Replay, ShowsATerminalGameScreenByScreen) {
  const auto part = [](std::string_view name, std::size_t k) {
    return support::shiftJisFromUtf8(support::interactivePart(support::screen(name), k));
  };
  const ReplayResult result = replayRecord(recordOf(losingGame(), true), true);
  EXPECT_EQ(result.status, ReplayStatus::neverCleared);
  std::vector<ReplayScreen> expected = {{part("start", 0), "0\n"}};
  for (std::size_t k = 1; k <= 4; ++k) expected.push_back({part("lost", k), "0\n"});
  expected.push_back({part("lost", 5), "x\n"});
  expected.push_back({"Stop - Program terminated.\r\n", ""});
  ASSERT_EQ(result.screens.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("screen " + std::to_string(k));
    EXPECT_EQ(result.screens[k].shown, expected[k].shown);
    EXPECT_EQ(result.screens[k].typed, expected[k].typed);
  }
}

// A redirected game reads its input in fetches of 132 bytes; the screens
// hand over each fetch, and the run-time error report the end of input
// brings shows on the last one.
TEST(Replay, ShowsARedirectedGameOneReadAtATime) {
  const std::string input = winningWeeks();
  const ReplayResult result = replayRecord(recordOf(input, false), true);
  EXPECT_EQ(result.status, ReplayStatus::cleared);
  std::string typed;
  for (std::size_t k = 0; k + 1 < result.screens.size(); ++k) {
    EXPECT_LE(result.screens[k].typed.size(), 132u);
    typed += result.screens[k].typed;
  }
  EXPECT_EQ(typed, input);
  ASSERT_FALSE(result.screens.empty());
  EXPECT_EQ(result.screens.back().typed, "");
  EXPECT_NE(result.screens.back().shown.find(support::errorReport(6501, "READ(CON)")),
            std::string::npos)
      << result.screens.back().shown;
}

}  // namespace
}  // namespace pakupaku
