// The built program's --record and --replay: a recorded game plays as it does
// without the option and leaves the bytes it read in its record, which the
// program then replays in memory to the same best score; the answers to a
// record that cannot be made or read, and a game killed halfway.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "game/replay.h"
#include "game/texts.h"
#include "run_program.h"
#include "screens.h"
#include "support.h"

namespace pakupaku {
namespace {

const std::string kPageOnDisk(texts::kPageFileNameOnDisk);
// Worked out in tests/games/README.md and from the calendar: turn 19 is
// year 1, month 5, week 3.
const std::string kWonLine =
    "best score 13, made in year 1, month 5, week 3, password KN848880\r\n";
const std::string kNeverClearedLine = "the game never reached the goal\r\n";

using support::losingGame;
using support::ProgramRun;
using support::readWholeFile;
using support::runProgram;
using support::runProgramWithArguments;
using support::TestDirectory;
using support::winningWeeks;
using support::writeWholeFile;

using RecordReplay = support::ProgramInDirectory;

// The same screens, streams, status and files as a game played without the
// option, and a record of every byte read; its replay comes to the same end
// and makes no file.
TEST_F(RecordReplay, ARecordedGamePlaysAsWithoutTheOptionAndReplaysToItsScore) {
  struct Case {
    const char* what;
    std::string input;
    int replayStatus;
    std::string replayLine;
  };
  const Case cases[] = {
      {"won, then stopped", winningWeeks() + "5\n", 0, kWonLine},
      {"lost", losingGame(), 1, kNeverClearedLine},
      // The best was saved before the input ran out at the continue prompt.
      {"won, then cut short by the end of input", winningWeeks(), 0, kWonLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDirectory plain;
    TestDirectory recorded;
    const ProgramRun played = runProgram(plain.path(), c.input);
    const ProgramRun recording =
        runProgramWithArguments(recorded.path(), {"--record", "game.rec"}, c.input);
    EXPECT_EQ(recording.output, played.output);
    EXPECT_EQ(recording.error, played.error);
    EXPECT_EQ(recording.status, played.status);
    EXPECT_EQ(recorded.entries(), plain.entries() + 1);
    for (const std::string& name : {std::string("score.dat"), kPageOnDisk}) {
      EXPECT_EQ(readWholeFile(recorded.file(name)), readWholeFile(plain.file(name))) << name;
    }
    const std::string record = readWholeFile(recorded.file("game.rec"));
    EXPECT_EQ(record, recordOf(c.input, false));

    const ProgramRun replay = runProgramWithArguments(recorded.path(), {"--replay", "game.rec"});
    EXPECT_EQ(replay.status, c.replayStatus);
    EXPECT_EQ(replay.output, c.replayLine);
    EXPECT_EQ(replay.error, "");
    EXPECT_EQ(recorded.entries(), plain.entries() + 1);
    EXPECT_EQ(readWholeFile(recorded.file("game.rec")), record);
  }
}

// Recording over an older record starts it afresh.
TEST_F(RecordReplay, ARecordReplacesTheFileItIsKeptIn) {
  writeWholeFile(directory.file("game.rec"), recordOf(losingGame() + losingGame(), true));
  EXPECT_EQ(run({"--record", "game.rec"}, "0\n").status, 1);
  EXPECT_EQ(readWholeFile(directory.file("game.rec")), recordOf("0\n", false));
}

// Nothing of the game is shown and no file of the game is touched.
TEST_F(RecordReplay, ARecordThatCannotBeMadeIsAUsageError) {
  writeWholeFile(directory.file("score.dat"), "         12\r\n");
  const std::pair<std::string, std::string> cases[] = {
      {"missing/game.rec", "missing/game.rec: the record cannot be made: no such file"},
      {"score.dat", "score.dat: the record cannot be made: it is one of the game's own files"},
  };
  for (const auto& [name, fault] : cases) {
    SCOPED_TRACE(name);
    const ProgramRun result = run({"--record", name}, winningWeeks() + "5\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error, "pakupaku: " + fault + "\r\n");
    EXPECT_EQ(readWholeFile(directory.file("score.dat")), "         12\r\n");
    EXPECT_EQ(directory.entries(), 1u);
  }
}

TEST_F(RecordReplay, ReplayAnswersWithTheOutcomeOrWhyThereIsNone) {
  const std::string won = winningWeeks() + "5\n";
  std::string tooLong = recordOf(won, false);
  tooLong.resize(static_cast<std::size_t>(kLargestRecord) + 1, '\n');
  struct Case {
    const char* file;
    std::string bytes;
    int status;
    std::string output;
    std::string error;
  };
  const Case cases[] = {
      {"won.rec", recordOf(won, false), 0, kWonLine, ""},
      {"terminal.rec", recordOf(won, true), 0, kWonLine, ""},
      {"lost.rec", recordOf(losingGame(), true), 1, kNeverClearedLine, ""},
      {"answers.txt", won, 2, "",
       "pakupaku: answers.txt: not a record: it does not begin as a record does\r\n"},
      {"damaged.rec", "pakupaku record 1 keyboard\n" + won, 2, "",
       "pakupaku: damaged.rec: a damaged record: its first line does not say what standard "
       "input was\r\n"},
      {"long.rec", tooLong, 2, "",
       "pakupaku: long.rec: not a record: it is larger than any record (65536 bytes)\r\n"},
  };
  for (const Case& c : cases) writeWholeFile(directory.file(c.file), c.bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ProgramRun result = run({"--replay", c.file});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.error, c.error);
  }
  const ProgramRun missing = run({"--replay", "missing.rec"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.error, "pakupaku: missing.rec: cannot be read: no such file\r\n");
  EXPECT_EQ(directory.entries(), std::size(cases));
}

// A record made at a terminal shows the screens the player saw there, each
// followed by the line typed: the losing game's, written by hand, then the
// stop line, then the outcome.
TEST_F(RecordReplay, ScreensShowTheWholeGameAsItsConsoleShowedIt) {
  const auto part = [](std::string_view name, std::size_t k) {
    return support::shiftJisFromUtf8(support::interactivePart(support::screen(name), k));
  };
  std::string expected = part("start", 0) + "0\n";
  for (std::size_t k = 1; k <= 4; ++k) expected += part("lost", k) + "0\n";
  expected += part("lost", 5) + "x\n" + "Stop - Program terminated.\r\n" + kNeverClearedLine;
  writeWholeFile(directory.file("lost.rec"), recordOf(losingGame(), true));
  const ProgramRun result = run({"--replay", "lost.rec", "--screens"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, expected);
  EXPECT_EQ(result.error, "");
}

// The record is written as the game reads, so a game killed at its continue
// prompt leaves a record of all it read, which proves the score it showed.
TEST(RecordKilled, AGameKilledHalfwayLeavesTheRecordOfAllItRead) {
  TestDirectory directory;
  const ProgramRun killed = support::runProgramWithPause(
      directory.path(), winningWeeks(), std::string(texts::kContinuePrompt),
      [](int child) { ::kill(child, SIGKILL); }, "", {}, {"--record", "game.rec"});
  EXPECT_EQ(killed.status, -1);
  EXPECT_EQ(readWholeFile(directory.file("game.rec")), recordOf(winningWeeks(), false));
  const ProgramRun replay = runProgramWithArguments(directory.path(), {"--replay", "game.rec"});
  EXPECT_EQ(replay.status, 0);
  EXPECT_EQ(replay.output, kWonLine);
}

}  // namespace
}  // namespace pakupaku
