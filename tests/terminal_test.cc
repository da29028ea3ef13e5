// The built game at a terminal: under a raw pseudo-terminal with a UTF-8
// locale, the interactive console's line ends and stops, input lines that end
// the game, the Japanese text converted for the screen; and with one standard
// stream redirected, the redirected rules and the game's own bytes.
#include <gtest/gtest.h>

#include <string>

#include "game/texts.h"
#include "pseudo_terminal.h"
#include "run_program.h"
#include "support.h"

namespace pakupaku {
namespace {

using support::Ending;
using support::GameSession;
using support::TemporaryDirectory;
using support::Wire;
using support::Wiring;

const std::string kLineEnd = "\r\n";

std::string line(std::string_view text) { return kLineEnd + std::string(text); }

// The Shift-JIS text as a UTF-8 terminal must show it.
constexpr auto& utf8 = support::utf8FromShiftJis;

std::string dateLine(const char* year, const char* month, const char* week) {
  return std::string("|") + year + std::string(texts::kYearSuffix) + month +
         std::string(texts::kMonthSuffix) + week + std::string(texts::kWeekSuffix) + "  |";
}

std::string statusLines(const std::string& date, const std::string& populations) {
  return line(date) + line(texts::kBoxRule) + line(texts::kPopulationHeader) + line(populations);
}

const char kStartPopulations[] = "        200          80          30          10";

std::string banner() {
  return std::string(texts::kBannerMarks) + line(texts::kBannerTitle) + line(texts::kBannerGoal) +
         line(texts::kBannerMarks) + line("");
}

std::string menu() { return line(texts::kMenuQuestion) + line(texts::kMenuChoices); }

// At an interactive console: a prompt, then the line end the read writes
// before it waits.
std::string menuAndWait() { return menu() + kLineEnd; }

// After an answer the status box starts at once: the Enter ended the line.
std::string statusScreenAfterAnswer(const std::string& date, const std::string& populations) {
  return std::string(texts::kBoxRule) + statusLines(date, populations);
}

// The start of a run at an interactive console, up to the first read.
std::string interactiveStart() {
  return banner() + line(texts::kBoxRule) +
         statusLines(std::string(texts::kFirstDateLine), kStartPopulations) + menuAndWait();
}

// The start of a run with a standard stream redirected: the line end before
// a read is written by the next record instead.
std::string redirectedStart() {
  return banner() + line(texts::kBoxRule) +
         statusLines(std::string(texts::kFirstDateLine), kStartPopulations) + menu();
}

std::string report(int number) { return support::errorReport(number, "READ(CON)"); }

class Terminal : public ::testing::Test {
 protected:
  TemporaryDirectory directory;
};

TEST_F(Terminal, TheStartOfARunEndsEachPromptBeforeTheReadAndNotAfterTheAnswer) {
  GameSession game(directory.path(), Wiring{});
  const std::string start = utf8(interactiveStart());
  EXPECT_EQ(game.shown(start.size()), start);

  game.type("4\r\n");
  // The amount prompt holds "～" (0x8160), which the terminal gets as U+FF5E.
  const std::string prompt = std::string(texts::kAmountPromptAnimalC);
  EXPECT_NE(utf8(prompt).find("\xEF\xBD\x9E"), std::string::npos);
  EXPECT_EQ(game.shown(utf8(prompt).size() + 2), utf8(prompt) + kLineEnd);

  game.type("0\r\n");
  const std::string again =
      utf8(std::string(texts::kMenuQuestion) + line(texts::kMenuChoices) + kLineEnd);
  EXPECT_EQ(game.shown(again.size()), again);
}

TEST_F(Terminal, ALostGameShowsTheStopLineAndNothingAfterIt) {
  GameSession game(directory.path(), Wiring{});
  const std::string start = utf8(interactiveStart());
  ASSERT_EQ(game.shown(start.size()), start);

  struct Week {
    const char* month;
    const char* week;
    const char* populations;
  };
  const Week weeks[] = {
      {" 1", " 2", "        186          70          25          11"},
      {" 1", " 3", "        176          62          20          12"},
      {" 1", " 4", "        169          57          13          13"},
      {" 2", " 1", "        164          56           4          14"},
  };
  for (const Week& week : weeks) {
    game.type("0\r\n");
    const std::string screen =
        utf8(statusScreenAfterAnswer(dateLine("   1", week.month, week.week), week.populations) +
             menuAndWait());
    EXPECT_EQ(game.shown(screen.size()), screen);
  }
  game.type("0\r\n");
  const std::string lost = utf8(
      statusScreenAfterAnswer(dateLine("   1", " 2", " 2"),
                              "        158          61          -6          15") +
      line("") + line(texts::kPanelMarks) + line("          6") + std::string(texts::kTurnsTaken) +
      line(texts::kGameOverLost) + line(texts::kPanelMarks) + line(texts::kHitAnyKey) + kLineEnd);
  EXPECT_EQ(game.shown(lost.size()), lost);

  game.type("x\r\n");
  Ending ending = game.finish();
  EXPECT_EQ(ending.shown, "Stop - Program terminated.\r\n");
  EXPECT_EQ(ending.status, 0);
}

TEST_F(Terminal, ALineOf130BytesIsRead) {
  GameSession game(directory.path(), Wiring{});
  const std::string start = utf8(interactiveStart());
  ASSERT_EQ(game.shown(start.size()), start);
  game.type("4" + std::string(129, ' ') + "\r\n");
  const std::string prompt = utf8(std::string(texts::kAmountPromptAnimalC)) + kLineEnd;
  EXPECT_EQ(game.shown(prompt.size()), prompt);
}

TEST_F(Terminal, TypedLinesThatEndTheGame) {
  struct Case {
    const char* name;
    std::string typed;
    int error;
  };
  const Case cases[] = {
      {"131 bytes in front of the line end", "4" + std::string(130, ' ') + "\r\n", 6407},
      {"Ctrl+Z alone", "\x1A\r\n", 6501},
      {"a line ending in Ctrl+Z", "4\x1A\r\n", 6501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameSession game(directory.path(), Wiring{});
    const std::string start = utf8(interactiveStart());
    ASSERT_EQ(game.shown(start.size()), start);
    game.type(c.typed);
    // The read did not take its line, so after the report on standard error
    // the exit steps end the console line.
    Ending ending = game.finish();
    EXPECT_EQ(ending.shown, report(c.error) + kLineEnd);
    EXPECT_EQ(ending.status, 1);
  }
}

TEST_F(Terminal, TheEndOfInputAtATerminalGives6501) {
  GameSession game(directory.path(),
                   Wiring{Wire::terminal, Wire::terminal, Wire::pipe, /*lineMode=*/true});
  const std::string start = utf8(interactiveStart());
  ASSERT_EQ(game.shown(start.size()), start);
  game.type("\x04");  // Ctrl+D on an empty line
  Ending ending = game.finish();
  EXPECT_EQ(ending.error, report(6501));
  EXPECT_EQ(ending.status, 1);
}

TEST_F(Terminal, OutputToAPipeKeepsTheRedirectedRulesAndTheGamesOwnBytes) {
  GameSession game(directory.path(), Wiring{Wire::terminal, Wire::pipe, Wire::pipe});
  EXPECT_EQ(game.shown(redirectedStart().size()), redirectedStart());
  game.type("0\r\n");
  const std::string week =
      line(texts::kBoxRule) +
      statusLines(dateLine("   1", " 1", " 2"), "        186          70          25          11") +
      menu();
  EXPECT_EQ(game.shown(week.size()), week);
  game.type("\x1A\r\n");
  Ending ending = game.finish();
  EXPECT_EQ(ending.shown, kLineEnd);
  EXPECT_EQ(ending.error, report(6501));
  EXPECT_EQ(ending.status, 1);
}

TEST_F(Terminal, InputFromAPipeKeepsTheRedirectedRulesOnTheTerminal) {
  GameSession game(directory.path(), Wiring{Wire::pipe, Wire::terminal, Wire::pipe});
  game.type("0\n");
  game.endInput();
  Ending ending = game.finish();
  EXPECT_EQ(ending.shown, utf8(redirectedStart() + line(texts::kBoxRule) +
                               statusLines(dateLine("   1", " 1", " 2"),
                                           "        186          70          25          11") +
                               menu() + kLineEnd));
  EXPECT_EQ(ending.error, report(6501));
  EXPECT_EQ(ending.status, 1);
}

TEST_F(Terminal, AnOutputPipeWhoseReaderHasGoneLetsTheGameEndByItsOwnRules) {
  const std::pair<std::string, int> cases[] = {
      {support::losingGame(), 0},  // lost at turn six: the program stop
      {"0\n", 1},                  // then the end of input: the run-time error stop
  };
  for (const auto& [input, status] : cases) {
    SCOPED_TRACE(input);
    GameSession game(directory.path(), Wiring{Wire::pipe, Wire::closedPipe, Wire::pipe});
    game.type(input);
    game.endInput();
    Ending ending = game.finish();
    EXPECT_EQ(ending.status, status);
  }
}

}  // namespace
}  // namespace pakupaku
