// The built game at a terminal: under a raw pseudo-terminal with a UTF-8
// locale, the interactive console's line ends and stops, input lines that end
// the game, the Japanese text converted for the screen; and with one standard
// stream redirected, the redirected rules and the game's own bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/texts.h"
#include "pseudo_terminal.h"
#include "run_program.h"
#include "screens.h"
#include "support.h"

namespace pakupaku {
namespace {

using support::Ending;
using support::GameSession;
using support::TestDirectory;
using support::Wire;
using support::Wiring;

const std::string kLineEnd = "\r\n";

std::string line(std::string_view text) { return kLineEnd + std::string(text); }

// The Shift-JIS text as a UTF-8 terminal must show it.
constexpr auto& utf8 = support::utf8FromShiftJis;

std::string menu() { return line(texts::kMenuQuestion) + line(texts::kMenuChoices); }

// At an interactive console: a prompt, then the line end the read writes
// before it waits.
std::string menuAndWait() { return menu() + kLineEnd; }

const support::Screen& start() { return support::screen("start"); }
const support::Screen& lost() { return support::screen("lost"); }

// The start of a run at an interactive console, up to the first read.
std::string interactiveStart() {
  return support::shiftJisFromUtf8(support::interactivePart(start(), 0));
}

// The start of a run with a standard stream redirected: the line end before
// a read is written by the next record instead.
std::string redirectedStart() {
  return support::shiftJisFromUtf8(support::redirectedLines(start())).substr(kLineEnd.size());
}

// The first week of the losing game, as a redirected run writes it.
std::string redirectedFirstWeek() {
  return support::shiftJisFromUtf8(support::redirectedLines(lost(), 1, 2));
}

std::string report(int number) { return support::errorReport(number, "READ(CON)"); }

// The losing game at an interactive console: what follows each of its five
// answers of 0, up to the read of the next answer.
std::vector<std::string> losingWeekScreens() {
  std::vector<std::string> screens;
  for (std::size_t k = 1; k <= 5; ++k) {
    screens.push_back(support::shiftJisFromUtf8(support::interactivePart(lost(), k)));
  }
  return screens;
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!support::pseudoTerminalAvailable()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  }
  TestDirectory directory;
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

  for (const std::string& screen : losingWeekScreens()) {
    game.type("0\r\n");
    EXPECT_EQ(game.shown(utf8(screen).size()), utf8(screen));
  }

  game.type("x\r\n");
  Ending ending = game.finish();
  EXPECT_EQ(ending.shown, support::kStopLine + kLineEnd);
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
    std::string after;  // what the exit steps write after the report
  };
  const Case cases[] = {
      // The read took only the line's first 132 bytes, so the line stays
      // owed and the exit steps end it.
      {"131 bytes in front of the line end", "4" + std::string(130, ' ') + "\r\n", 6407, kLineEnd},
      // The read took the whole line, Enter and all: nothing is owed.
      {"Ctrl+Z alone", "\x1A\r\n", 6501, ""},
      {"a line ending in Ctrl+Z", "4\x1A\r\n", 6501, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameSession game(directory.path(), Wiring{});
    const std::string start = utf8(interactiveStart());
    ASSERT_EQ(game.shown(start.size()), start);
    game.type(c.typed);
    Ending ending = game.finish();
    EXPECT_EQ(ending.shown, report(c.error) + c.after);
    EXPECT_EQ(ending.status, 1);
  }
}

// A record made at a terminal says so, and keeps what each read took: the
// menu's line, then the first 132 bytes of an over-long amount line, which
// ended the game. Its replay hands the lines over as the terminal did, so the
// same line ends the replayed game before the goal.
TEST_F(Terminal, ARecordMadeHereEndsItsReplayWhereTheTerminalEndedTheGame) {
  GameSession game(directory.path(), Wiring{.arguments = {"--record", "game.rec"}});
  const std::string start = utf8(interactiveStart());
  ASSERT_EQ(game.shown(start.size()), start);
  game.type("1\r\n");
  const std::string prompt = utf8(std::string(texts::kAmountPromptPlants)) + kLineEnd;
  ASSERT_EQ(game.shown(prompt.size()), prompt);
  game.type(std::string(137, ' ') + "250\r\n");
  Ending ending = game.finish();
  EXPECT_EQ(ending.shown, report(6407) + kLineEnd);
  EXPECT_EQ(ending.status, 1);
  EXPECT_EQ(support::readWholeFile(directory.file("game.rec")),
            "pakupaku record 1 terminal\n1\r\n" + std::string(132, ' '));

  const support::ProgramRun replay =
      support::runProgramWithArguments(directory.path(), {"--replay", "game.rec"});
  EXPECT_EQ(replay.output, "the game never reached the goal\r\n");
  EXPECT_EQ(replay.status, 1);
}

// An amount typed with Ctrl+Z before Enter: the player's Enter ended the
// line, so the report is the last thing on the screen.
TEST_F(Terminal, AnAmountEndingInCtrlZLeavesNoLineEndAfterTheReport) {
  GameSession game(directory.path(), Wiring{});
  const std::string start = utf8(interactiveStart());
  ASSERT_EQ(game.shown(start.size()), start);
  game.type("1\r\n");
  const std::string prompt = utf8(std::string(texts::kAmountPromptPlants)) + kLineEnd;
  ASSERT_EQ(game.shown(prompt.size()), prompt);
  game.type("150\x1A\r\n");
  Ending ending = game.finish();
  EXPECT_EQ(ending.shown, report(6501));
  EXPECT_EQ(ending.status, 1);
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
  const std::string week = redirectedFirstWeek();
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
  EXPECT_EQ(ending.shown, utf8(redirectedStart() + redirectedFirstWeek() + kLineEnd));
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

// ---------------------------------------------------------------------------
// The Windows build under Wine, on the same pseudo-terminal. Wine gives the
// game a console there and draws that console's screen on the terminal with
// escape sequences of its own, and the console echoes each typed line, as a
// Windows console does. So these cases compare the text the screen shows,
// line by line, and type Enter as a carriage return alone.

bool windowsGame() {
  for (const std::string& word : support::gameCommand()) {
    if (word.ends_with(".exe")) return true;
  }
  return false;
}

void dropTrailingBlanks(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

// The text a terminal shows for `bytes`: escape sequences dropped (a move to
// the right stands for the blanks it passes), carriage returns dropped, and
// every line without its trailing blanks.
std::string screenText(const std::string& bytes) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    char byte = bytes[at];
    if (byte == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
      std::size_t end = at + 2;
      while (end < bytes.size() && (bytes[end] < '@' || bytes[end] > '~')) ++end;
      if (end == bytes.size()) break;  // the rest of it is still to come
      if (bytes[end] == 'C') {
        int blanks = std::atoi(bytes.substr(at + 2, end - at - 2).c_str());
        text.append(static_cast<std::size_t>(blanks > 0 ? blanks : 1), ' ');
      }
      at = end;
      continue;
    }
    if (byte == '\r') continue;
    if (byte == '\n') dropTrailingBlanks(text);
    text += byte;
  }
  dropTrailingBlanks(text);
  return text;
}

class WindowsConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!windowsGame()) GTEST_SKIP() << "for the Windows executable under Wine only";
    if (!support::pseudoTerminalAvailable()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  }

  // Waits until the screen shows as much text as `expected` (Shift-JIS
  // bytes, as the game writes them) and checks that it is that text.
  void expectScreen(GameSession& game, const std::string& expected) {
    const std::string want = screenText(utf8(expected));
    std::string shown = game.shownUntil(
        [&](const std::string& sofar) { return screenText(sofar).size() >= want.size(); });
    EXPECT_EQ(screenText(shown), want);
  }

  // Plays the first answers: the menu's 4, then 0 at the amount prompt,
  // which goes back to the menu. The prompt shows "～" (0x8160), which must
  // reach the screen as U+FF5E.
  void playFirstAnswers(const char* locale) {
    GameSession game(directory.path(), Wiring{.locale = locale});
    expectScreen(game, interactiveStart());
    game.type("4\r");
    EXPECT_NE(utf8(std::string(texts::kAmountPromptAnimalC)).find("\xEF\xBD\x9E"),
              std::string::npos);
    expectScreen(game, "4" + kLineEnd + std::string(texts::kAmountPromptAnimalC) + kLineEnd);
    game.type("0\r");
    expectScreen(game, "0" + kLineEnd + menuAndWait().substr(kLineEnd.size()));
  }

  TestDirectory directory;
};

// A console whose code page is not 932: the game converts its text for it.
TEST_F(WindowsConsole, ReadsTypedLinesAndShowsConvertedText) { playFirstAnswers("C.UTF-8"); }

// A console with code page 932 (a Japanese locale) takes the game's bytes
// unchanged and shows the same text.
TEST_F(WindowsConsole, ACodePage932ConsoleShowsTheUnchangedBytes) {
  locale_t japanese = ::newlocale(LC_ALL_MASK, "ja_JP.UTF-8", nullptr);
  if (japanese == nullptr) {
    GTEST_SKIP() << "no ja_JP.UTF-8 locale here (LOCPATH may name one), so no code page 932";
  }
  ::freelocale(japanese);
  playFirstAnswers("ja_JP.UTF-8");
}

// The console echoes Ctrl+Z as ^Z and Enter as a line end; the report
// follows on the console, and nothing after it: the read took its line.
TEST_F(WindowsConsole, ALineEndingInCtrlZEndsTheGame) {
  GameSession game(directory.path(), Wiring{});
  expectScreen(game, interactiveStart());
  game.type("4\x1A\r");
  Ending ending = game.finish();
  EXPECT_EQ(screenText(ending.shown), screenText("4^Z" + kLineEnd + report(6501)));
  EXPECT_EQ(ending.status, 1);
}

// Five weeks of nothing lose the game; the answer at "Hit any key" is
// followed by the stop line and nothing else.
TEST_F(WindowsConsole, ALostGameShowsTheStopLineAndNothingAfterIt) {
  GameSession game(directory.path(), Wiring{});
  expectScreen(game, interactiveStart());
  for (const std::string& screen : losingWeekScreens()) {
    game.type("0\r");
    expectScreen(game, "0" + kLineEnd + screen);
  }
  game.type("x\r");
  Ending ending = game.finish();
  EXPECT_EQ(screenText(ending.shown),
            screenText("x" + kLineEnd + support::kStopLine + kLineEnd));
  EXPECT_EQ(ending.status, 0);
}

}  // namespace
}  // namespace pakupaku
