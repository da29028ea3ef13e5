// The built program given arguments: the usage, the version, the checks of a
// score and of a saved page, each with its exit status and its streams.
// Started with no argument it plays the game, as every other whole-program
// test shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/texts.h"
#include "game/version.h"
#include "run_program.h"
#include "support.h"

namespace pakupaku {
namespace {

const std::string kPageOnDisk(texts::kPageFileNameOnDisk);

using support::laterWinningWeeks;
using support::ProgramRun;
using support::readWholeFile;
using support::runProgram;
using support::runProgramWithArguments;
using support::TestDirectory;
using support::winningWeeks;
using support::writeWholeFile;

using Options = support::ProgramInDirectory;

// A check's answer: one line on standard output for a verdict (status 0 or
// 1), or one line after the program's name on standard error for a usage
// error (status 2), and nothing on the other stream.
void expectAnswer(const ProgramRun& result, int status) {
  EXPECT_EQ(result.status, status);
  const std::string& answer = status == 2 ? result.error : result.output;
  const std::string& other = status == 2 ? result.output : result.error;
  EXPECT_EQ(other, "");
  EXPECT_TRUE(answer.ends_with("\r\n")) << answer;
  EXPECT_EQ(answer.find("\r\n"), answer.size() - 2) << answer;
  if (status == 2) {
    EXPECT_TRUE(answer.starts_with("pakupaku: ")) << answer;
  }
}

TEST_F(Options, HelpAndVersionAnswerOnStandardOutput) {
  const ProgramRun help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.error, "");
  EXPECT_TRUE(help.output.starts_with("Usage: pakupaku\r\n")) << help.output;
  for (const char* usage : {" pakupaku --verify SCORE PASSWORD\r\n", " pakupaku --record FILE\r\n",
                            " pakupaku --replay FILE [--screens]\r\n"}) {
    EXPECT_NE(help.output.find(usage), std::string::npos) << usage;
  }
  EXPECT_TRUE(help.output.ends_with("\r\n"));

  const ProgramRun version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "pakupaku " PAKUPAKU_VERSION "\r\n");
  EXPECT_EQ(version.error, "");
}

// Nothing of the game is shown, though answers wait on standard input, and
// no file is made.
TEST_F(Options, AnyOtherArgumentIsAUsageErrorBeforeTheGameStarts) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--play"}, "unknown argument \"--play\""},
      {{"-h"}, "unknown argument \"-h\""},
      {{"5"}, "unknown argument \"5\""},
      {{"--help", "--version"}, "--help takes no argument"},
      {{"--verify"}, "--verify takes a page, or a score and a password"},
      {{"--verify", "13", "KN848880", "KN848880"},
       "--verify takes a page, or a score and a password"},
  };
  for (const auto& [arguments, fault] : cases) {
    SCOPED_TRACE(fault);
    const ProgramRun result = run(arguments, winningWeeks() + "5\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(result.error.starts_with("pakupaku: " + fault + "\r\nUsage: pakupaku\r\n"))
        << result.error;
  }
  EXPECT_EQ(directory.entries(), 0u);
}

// The check's verdict and its wording are the score check's own tests; here
// the program answers with the check's status, on standard output for a
// verdict and on standard error for a usage error, each one line. KN848880
// is the password of 13, MJ828880 of 12, PP888888 of 0, KP848880 of
// 1,000,013.
TEST_F(Options, VerifyTellsWhetherThePasswordBelongsToTheScore) {
  struct Case {
    std::vector<std::string> arguments;
    int status;  // 0 a match, 1 no match, 2 a usage error
  };
  const Case cases[] = {
      {{"13", "KN848880"}, 0},   {{"13", "KN848880  "}, 0}, {{"13", "kn848880"}, 0},
      {{"13", "KN848881"}, 1},   {{"13", "MJ828880"}, 1},   {{"0", "PP888888"}, 0},
      {{"1000013", "KP848880"}, 0}, {{"1000013", "KN848880"}, 1}, {{"13", "KN84888"}, 2},
      {{"13", "KN8488800"}, 2},  {{"-1", "KN848880"}, 2},   {{"2147483648", "KN848880"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    expectAnswer(run({"--verify", c.arguments[0], c.arguments[1]}), c.status);
  }
}

// The game saves its page, then the page is checked under its own name and
// under another, edited; the check writes nothing.
TEST_F(Options, VerifyChecksASavedPage) {
  ASSERT_EQ(runProgram(directory.path(), winningWeeks() + "5\n").status, 0);
  const std::string saved = readWholeFile(directory.file(kPageOnDisk));
  std::string edited = saved;
  const std::size_t score = edited.find("         13<br>");
  ASSERT_NE(score, std::string::npos);
  edited.replace(score, 11, "         14");
  writeWholeFile(directory.file("friend.html"), edited);
  const std::string scoreFile = readWholeFile(directory.file("score.dat"));

  const std::pair<std::string, int> cases[] = {
      {kPageOnDisk, 0}, {"friend.html", 1}, {"score.dat", 2}, {"missing.html", 2}};
  for (const auto& [page, status] : cases) {
    SCOPED_TRACE(page);
    expectAnswer(run({"--verify", page}), status);
  }
  EXPECT_EQ(directory.entries(), 3u);
  EXPECT_EQ(readWholeFile(directory.file(kPageOnDisk)), saved);
  EXPECT_EQ(readWholeFile(directory.file("friend.html")), edited);
  EXPECT_EQ(readWholeFile(directory.file("score.dat")), scoreFile);
}

// A game that plays on after the goal ends with a new best of 13 and
// rewrites the page in its final form.
TEST_F(Options, VerifyChecksAFinalPage) {
  ASSERT_EQ(runProgram(directory.path(), laterWinningWeeks() + "0\n0\n1\n250\nk\n").status, 0);
  ASSERT_TRUE(readWholeFile(directory.file(kPageOnDisk)).ends_with(" </html>\r\n"));
  expectAnswer(run({"--verify", kPageOnDisk}), 0);
}

}  // namespace
}  // namespace pakupaku
