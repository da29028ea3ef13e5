// The game's files on the real file system: the built game started in a
// directory of its own over every kind of score.dat, and the names the POSIX
// platform gives the files on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "game/texts.h"
#include "platform/posix_platform.h"
#include "run_program.h"
#include "runtime/errors.h"
#include "support.h"

namespace pakupaku {
namespace {

using support::errorReport;
using support::ProgramRun;
using support::readWholeFile;
using support::runProgram;
using support::TestDirectory;
using support::winningWeeks;
using support::writeWholeFile;

// A start with no script: when the load works, the game shows its banner and
// stops at the first question for want of input.
TEST(ScoreFileAtStartUp, LoadsOrStopsAndNeverChangesTheFile) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // none: there is no score.dat
    std::string error;                // what standard error receives
  };
  const std::string reachedTheMenu = errorReport(errors::kEndOfInput, "READ(CON)");
  const Case cases[] = {
      {"missing", std::nullopt, reachedTheMenu},
      {"empty", "", reachedTheMenu},
      {"blanks and line ends only", "   \r\n\r\n", reachedTheMenu},
      {"leading blanks", "        0\r\n", reachedTheMenu},
      {"no line end", "250", reachedTheMenu},
      {"two numbers on a line", "  12 34\r\n", reachedTheMenu},
      {"a negative best", "-40\r\n", reachedTheMenu},
      {"a comma first", ",5\r\n", reachedTheMenu},
      {"a word", "best\r\n", errorReport(errors::kInvalidInteger, "READ(score.dat)")},
      {"a decimal point", "5.0\r\n", errorReport(errors::kInvalidInteger, "READ(score.dat)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDirectory directory;
    if (c.file) writeWholeFile(directory.file("score.dat"), *c.file);
    ProgramRun run = runProgram(directory.path(), "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, c.error);
    if (c.error == reachedTheMenu) {
      EXPECT_EQ(run.output.rfind(texts::kBannerMarks, 0), 0u) << "the game did not start";
    } else {
      EXPECT_EQ(run.output, "");  // the load comes before the banner
    }
    // A load creates nothing and changes nothing.
    EXPECT_EQ(directory.entries(), c.file ? 1u : 0u);
    if (c.file) {
      EXPECT_EQ(readWholeFile(directory.file("score.dat")), *c.file);
    }
  }
}

TEST(ScoreFileAtStartUp, ADirectoryInItsPlaceStopsBeforeTheBanner) {
  TestDirectory directory;
  std::filesystem::create_directory(directory.file("score.dat"));
  ProgramRun run = runProgram(directory.path(), "1\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, errorReport(errors::kOpenAccessDenied, "OPEN(score.dat)"));
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(std::filesystem::is_directory(directory.file("score.dat")));
}

// A save replaces the file a symbolic link leads to, beside that file: the
// link stays a link, the file keeps its permission bits, and no new file is
// left behind in either directory.
TEST(SavesOnDisk, ASymbolicLinkStaysALinkAndTheFileKeepsItsMode) {
  namespace fs = std::filesystem;
  TestDirectory directory;
  fs::create_directory(directory.file("kept"));
  const std::string real = directory.file("kept/best.dat");
  writeWholeFile(real, "          12\r\n");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("kept/best.dat", directory.file("score.dat"));

  // The winning script clears with a score of 13, above the 12 on disk.
  ProgramRun run = runProgram(directory.path(), winningWeeks() + "5\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.error, "");
  EXPECT_TRUE(fs::is_symlink(directory.file("score.dat")));
  EXPECT_EQ(fs::read_symlink(directory.file("score.dat")), "kept/best.dat");
  EXPECT_EQ(readWholeFile(real), "          13\r\n");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(directory.entries("kept"), 1u);
  EXPECT_EQ(directory.entries(), 3u);  // kept/, score.dat and the page
}

// A name reaches the file system as its bytes, whatever they are: the game
// gives the page's name in UTF-8, and nothing converts it on the way.
TEST(PosixFileNames, ANameIsItsOwnBytesOnDisk) {
  TestDirectory directory;
  PosixPlatform platform;
  // The page's name, and 得点.txt in Shift-JIS, which is no UTF-8.
  for (const std::string& name : {std::string(texts::kPageFileNameOnDisk),
                                 std::string("\x93\xbe\x93\x5f.txt")}) {
    Opened opened =
        platform.openFile(directory.file(name), FileAccess::readWrite, OpenMode::createNew);
    ASSERT_EQ(opened.failure, Failure::none);
    EXPECT_EQ(platform.writeFile(opened.handle, " <html>\r\n", 9).count, 9);
    EXPECT_EQ(platform.closeFile(opened.handle), Failure::none);
    EXPECT_EQ(readWholeFile(directory.file(name)), " <html>\r\n");
    EXPECT_TRUE(platform.fileExists(directory.file(name)));
  }
  EXPECT_EQ(directory.entries(), 2u);
}

TEST(PosixFileNames, WritingThroughAReadOnlyOpenIsRefusedAccess) {
  TestDirectory directory;
  writeWholeFile(directory.file("score.dat"), "         123\r\n");
  PosixPlatform platform;
  Opened opened =
      platform.openFile(directory.file("score.dat"), FileAccess::readOnly, OpenMode::openExisting);
  ASSERT_EQ(opened.failure, Failure::none);
  EXPECT_EQ(platform.truncateFile(opened.handle, 0), Failure::accessDenied);
  EXPECT_EQ(platform.writeFile(opened.handle, "5", 1).failure, Failure::accessDenied);
  platform.closeFile(opened.handle);
  EXPECT_EQ(readWholeFile(directory.file("score.dat")), "         123\r\n");
}

}  // namespace
}  // namespace pakupaku
