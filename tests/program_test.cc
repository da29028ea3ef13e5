// The built game, run as a player with a script on standard input would run
// it: the exact bytes of standard output and standard error, and the status.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "expected_page.h"
#include "game/texts.h"
#include "run_program.h"
#include "screens.h"
#include "support.h"

namespace pakupaku {
namespace {

using support::errorReport;
using support::laterWinningWeeks;
using support::losingGame;
using support::ProgramRun;
using support::readWholeFile;
using support::runProgram;
using support::redirectedLines;
using support::runProgramByteByByte;
using support::screen;
using support::TestDirectory;
using support::winningWeeks;
using support::writeWholeFile;

const std::string kLineEnd = "\r\n";

std::string line(std::string_view text) { return kLineEnd + std::string(text); }

std::string dateLine(const char* year, const char* month, const char* week) {
  return line(std::string("|") + year + std::string(texts::kYearSuffix) + month +
              std::string(texts::kMonthSuffix) + week + std::string(texts::kWeekSuffix) + "  |");
}

std::string statusScreen(const std::string& date, const std::string& populations) {
  return line(texts::kBoxRule) + date + line(texts::kBoxRule) + line(texts::kPopulationHeader) +
         line(populations);
}

std::string menu() { return line(texts::kMenuQuestion) + line(texts::kMenuChoices); }

// The game's bytes of the lines of a scripted game's screen, parts `from` up
// to `to`, as a redirected run writes them.
std::string shownLines(const char* name, std::size_t from = 0,
                       std::size_t to = static_cast<std::size_t>(-1)) {
  return support::shiftJisFromUtf8(redirectedLines(screen(name), from, to));
}

// Everything up to the first question, with standard output redirected: no
// line end before the first banner line, one before every later line.
std::string startOfRun() { return shownLines("start").substr(kLineEnd.size()); }

std::string report(int number) { return errorReport(number, "READ(CON)"); }

class Program : public ::testing::Test {
 protected:
  ProgramRun run(const std::string& input) { return runProgram(directory.path(), input); }
  TestDirectory directory;
};

// Short scripts from the start of a run, each ending at the menu: the end of
// input there stops the game, and the exit steps end the line.
TEST_F(Program, ShortScriptsShowTheStartAndWhatTheirAnswersBring) {
  struct Case {
    const char* what;
    std::string input;
    std::string afterStart;  // the output between the start of the run and the last line end
  };
  const std::string plantsPrompt = line(texts::kAmountPromptPlants);
  const Case cases[] = {
      {"no input: the banner and the first status screen", "", ""},
      // 450 plants grow to 540 and lose 53 to animal A: 486.
      {"amounts out of range bring the prompt back until one fits", "1\n251\n-3\n250\n",
       plantsPrompt + plantsPrompt + plantsPrompt +
           statusScreen(dateLine("   1", " 1", " 2"),
                        "        486          70          25          11") +
           menu()},
      {"an amount of 0 goes back to the menu without a week passing", "4\n0\n",
       line(texts::kAmountPromptAnimalC) + menu()},
      {"a comma as the first answer passes a week with nothing added", ",\n",
       statusScreen(dateLine("   1", " 1", " 2"),
                    "        186          70          25          11") +
           menu()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun result = run(c.input);
    EXPECT_EQ(result.output, startOfRun() + c.afterStart + kLineEnd);
    EXPECT_EQ(result.error, report(6501));
    EXPECT_EQ(result.status, 1);
  }
}

TEST_F(Program, AnUnreadableAnswerEndsTheGameWithItsErrorNumber) {
  const std::pair<const char*, int> cases[] = {
      {"abc\n", 6101},         // a word
      {"5.0\n", 6101},         // a decimal point
      {"2147483648\n", 6100},  // beyond 32 bits
      {"1#0\n", 6303},         // a radix below 2
      {"16#1#0\n", 6302},      // a second radix sign
      {"'5'\n", 6504},         // a quoted value
      {"*5\n", 6502},          // an empty repeat count
      {"2*3*4\n", 6503},       // a second repeat count
  };
  for (const auto& [input, number] : cases) {
    SCOPED_TRACE(input);
    ProgramRun result = run(input);
    EXPECT_EQ(result.output, startOfRun() + kLineEnd);
    EXPECT_EQ(result.error, report(number));
    EXPECT_EQ(result.status, 1);
  }
}

// The same script gives the same game whether it comes at once or a byte at
// a time with pauses, as from a program typing into the pipe. A line whose
// last character is Ctrl+Z ends the input when the game reaches it; a Ctrl+Z
// inside a line ends the number before it.
TEST_F(Program, TheSameBytesGiveTheSameGameHoweverThePipeDeliversThem) {
  // The first two weeks of the losing game, each with the menu after it.
  const std::string weekTwo = shownLines("lost", 1, 2);
  const std::string weekThree = shownLines("lost", 2, 3);
  struct Case {
    const char* what;
    std::string script;
    std::string output;
  };
  const Case cases[] = {
      {"two weeks pass, then the Ctrl+Z line ends the input", "0\n0\n\x1a\r\n",
       startOfRun() + weekTwo + weekThree + kLineEnd},
      {"a Ctrl+Z line ended by a line feed alone", "\x1a\n", startOfRun() + kLineEnd},
      {"a word before Ctrl+Z is never read", "abc\x1a\r\n", startOfRun() + kLineEnd},
      // 205 plants grow to 246 and lose 53 to animal A: 192.
      {"Ctrl+Z inside the amount ends it at 5",
       "1\n5\x1a"
       "9\r\n",
       startOfRun() + line(texts::kAmountPromptPlants) +
           statusScreen(dateLine("   1", " 1", " 2"),
                        "        192          70          25          11") +
           menu() + kLineEnd},
      // 450 plants grow to 540 and lose 53 to animal A: 486.
      {"an amount split by the writer's pause is one answer", "1\n250\n",
       startOfRun() + line(texts::kAmountPromptPlants) +
           statusScreen(dateLine("   1", " 1", " 2"),
                        "        486          70          25          11") +
           menu() + kLineEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool byteByByte : {false, true}) {
      SCOPED_TRACE(byteByByte ? "written a byte at a time" : "written at once");
      TestDirectory fresh;
      ProgramRun result =
          byteByByte ? runProgramByteByByte(fresh.path(), c.script, std::chrono::milliseconds(20))
                     : runProgram(fresh.path(), c.script);
      EXPECT_EQ(result.output, c.output);
      EXPECT_EQ(result.error, report(6501));
      EXPECT_EQ(result.status, 1);
    }
  }
}

using support::kStopTail;

TEST_F(Program, DoingNothingLosesTheGameAtTurnSix) {
  ProgramRun result = run(losingGame());
  EXPECT_EQ(result.output, startOfRun() + shownLines("lost") + kStopTail);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.status, 0);
}

// A won game that saves a new best over a score.dat of 12, Ctrl+Z and CR LF,
// then stops: run again and again, every run ends with the stop line, status
// 0 and nothing at all on standard error.
TEST_F(Program, AWonGameThatSavesAndStopsEndsCleanlyEveryTime) {
  for (int round = 1; round <= 20 && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TestDirectory fresh;
    writeWholeFile(fresh.file("score.dat"), "12\x1a\r\n");
    ProgramRun result = runProgram(fresh.path(), winningWeeks() + "5\n");
    EXPECT_TRUE(result.output.ends_with(shownLines("won-cleared") + kStopTail));
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readWholeFile(fresh.file("score.dat")), "          13\r\n");
  }
}

TEST_F(Program, PlayingOnEndsWithTheFinalPanelWhenAPopulationFalls) {
  ProgramRun result = run(winningWeeks() + "0\n0\nk\n");
  const std::string tail = shownLines("won-cleared") + shownLines("won-played-on") + kStopTail;
  ASSERT_GE(result.output.size(), tail.size());
  EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);
  EXPECT_EQ(result.status, 0);
}

TEST_F(Program, AnimalCAtExactlyTwoHundredDoesNotClear) {
  // This script brings the week of turn 20 to 186, 30, 4, 200.
  ProgramRun result =
      run("1\n250\n2\n150\n1\n250\n1\n250\n3\n100\n4\n10\n4\n20\n2\n150\n3\n100\n"
          "4\n10\n2\n150\n3\n100\n3\n100\n2\n150\n3\n100\n3\n100\n2\n150\n3\n100\n4\n20\n");
  const std::string tail = statusScreen(dateLine("   1", " 5", " 4"),
                                        "        186          30           4         200") +
                           menu() + kLineEnd;
  ASSERT_GE(result.output.size(), tail.size());
  EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);
  EXPECT_EQ(result.error, report(6501));
}

// ---------------------------------------------------------------------------
// The files a won game leaves: score.dat and the high-score page.

// Animal C past 200 clears the game: the clearing panel, the best saved and
// the clearing page written before the continue prompt, where 5 stops.
TEST_F(Program, AFirstClearingShowsThePanelSavesTheBestAndFiveStops) {
  ProgramRun result = run(winningWeeks() + "5\n");
  const std::string tail = shownLines("won-cleared") + kStopTail;
  ASSERT_GE(result.output.size(), tail.size());
  EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readWholeFile(directory.file("score.dat")), "          13\r\n");
  EXPECT_EQ(readWholeFile(directory.file(std::string(texts::kPageFileNameOnDisk))),
            support::expectedPage({"         13", "KN848880  ", 1, 5, 3, support::PageEnd::clearing}));
}

TEST_F(Program, AScoreEqualToTheBestWritesNothing) {
  writeWholeFile(directory.file("score.dat"), "13");
  ProgramRun result = run(winningWeeks() + "5\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readWholeFile(directory.file("score.dat")), "13");
  EXPECT_FALSE(std::ifstream(directory.file(std::string(texts::kPageFileNameOnDisk))).good());
}

TEST_F(Program, ABetterScoreAfterPlayingOnWritesTheFinalPage) {
  // Cleared at turn 30 with 17696, 439, 708, 204: 176 + 21 + 141 = 338,
  // 204 x 1.5 + 338 = 644, 6.44 + 200 / 30 = 12.44, score 12. Played on, at
  // turn 32 animal A is negative: 25420, -428, 562, 246 give 254 - 21 + 112 =
  // 345, 246 x 1.5 + 345 = 714, 7.14 + 200 / 32 = 13.14, score 13, a new best.
  const std::string script = laterWinningWeeks() +
                             "0\n"          // play on
                             "0\n1\n250\n"  // two more weeks
                             "k\n";
  ProgramRun result = run(script);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find(line(texts::kScoreLabel) + "         12" +
                               line(texts::kPasswordLabel) + "MJ828880  "),
            std::string::npos);
  EXPECT_EQ(readWholeFile(directory.file("score.dat")), "          13\r\n");
  EXPECT_EQ(readWholeFile(directory.file(std::string(texts::kPageFileNameOnDisk))),
            support::expectedPage({"         13", "KN848880  ", 1, 8, 4, support::PageEnd::final}));
}

}  // namespace
}  // namespace pakupaku
