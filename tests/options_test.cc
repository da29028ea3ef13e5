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

class Options : public ::testing::Test {
 protected:
  ProgramRun run(const std::vector<std::string>& arguments, const std::string& input = {}) {
    return runProgramWithArguments(directory.path(), arguments, input);
  }
  TestDirectory directory;
};

TEST_F(Options, HelpAndVersionAnswerOnStandardOutput) {
  const ProgramRun help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.error, "");
  EXPECT_TRUE(help.output.starts_with("Usage: pakupaku\r\n")) << help.output;
  EXPECT_NE(help.output.find(" pakupaku --verify SCORE PASSWORD\r\n"), std::string::npos);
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

// Passwords worked by hand in the password tests: 13 KN848880, 12 MJ828880,
// 0 PP888888, 1,000,013 KP848880.
TEST_F(Options, VerifyTellsWhetherThePasswordBelongsToTheScore) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
    std::string error;
  };
  const std::string note =
      " (the password holds only the score's remainders by 10 and by 7 and its six low digits; "
      "the digits above them are not checked)";
  const Case cases[] = {
      {{"13", "KN848880"}, 0, "score 13, password KN848880: match\r\n", ""},
      {{"13", "KN848880  "}, 0, "score 13, password KN848880: match\r\n", ""},
      {{"13", "kn848880"}, 0, "score 13, password KN848880: match\r\n", ""},
      {{"13", "KN848881"}, 1, "score 13, password KN848881: no match\r\n", ""},
      {{"13", "MJ828880"}, 1, "score 13, password MJ828880: no match\r\n", ""},
      {{"0", "PP888888"}, 0, "score 0, password PP888888: match\r\n", ""},
      {{"1000013", "KP848880"}, 0, "score 1000013, password KP848880: match" + note + "\r\n", ""},
      {{"1000013", "KN848880"}, 1, "score 1000013, password KN848880: no match" + note + "\r\n",
       ""},
      {{"13", "KN84888"}, 2, "", "pakupaku: the password \"KN84888\" is not eight characters\r\n"},
      {{"13", "KN8488800"}, 2, "",
       "pakupaku: the password \"KN8488800\" is not eight characters\r\n"},
      {{"-1", "KN848880"}, 2, "",
       "pakupaku: the score \"-1\" is not a whole number from 0 to 2147483647\r\n"},
      {{"2147483648", "KN848880"}, 2, "",
       "pakupaku: the score \"2147483648\" is not a whole number from 0 to 2147483647\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    const ProgramRun result = run({"--verify", c.arguments[0], c.arguments[1]});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.error, c.error);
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

  struct Case {
    std::string page;
    int status;
    std::string output;
    std::string error;
  };
  const Case cases[] = {
      {kPageOnDisk, 0,
       std::string(texts::kPageFileName) + ": score 13, password KN848880: match\r\n", ""},
      {"friend.html", 1, "friend.html: score 14, password KN848880: no match\r\n", ""},
      {"score.dat", 2, "",
       "pakupaku: score.dat: not a high-score page: it has no line with the best score\r\n"},
      {"missing.html", 2, "", "pakupaku: missing.html: cannot be read: no such file\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const ProgramRun result = run({"--verify", c.page});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.error, c.error);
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
  const ProgramRun result = run({"--verify", kPageOnDisk});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            std::string(texts::kPageFileName) + ": score 13, password KN848880: match\r\n");
  EXPECT_EQ(result.error, "");
}

}  // namespace
}  // namespace pakupaku
