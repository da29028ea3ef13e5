// Faults the real system produces, met by the built game: score.dat turned
// into a link to a full device during a game, a device of endless bytes as
// the high-score file, too many open files and standard input that cannot be
// read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/texts.h"
#include "run_program.h"
#include "support.h"

namespace pakupaku {
namespace {

using support::errorReport;
using support::ProgramRun;
using support::readWholeFile;
using support::runProgram;
using support::runProgramWithPause;
using support::kOldBest;
using support::TestDirectory;
using support::winningWeeks;
using support::writeWholeFile;

const char kFullDevice[] = "/dev/full";

bool isCharacterDevice(const char* path) {
  struct stat info;
  return ::lstat(path, &info) == 0 && S_ISCHR(info.st_mode);
}

// A game that would loop for ever is ended by the system, not left to hang
// the suite: a bound on the child's processor time far above what a game takes.
void boundProcessorTime() {
  struct rlimit cpu = {20, 20};
  ::setrlimit(RLIMIT_CPU, &cpu);
}

TEST(SystemFaults, AScoreFileLinkedToAFullDeviceAfterTheLoadFailsAtTheClose) {
  if (!isCharacterDevice(kFullDevice)) GTEST_SKIP() << "no " << kFullDevice;
  TestDirectory directory;
  const std::string score = directory.file("score.dat");
  writeWholeFile(score, kOldBest);
  // Once the banner shows, the best is loaded; then score.dat becomes a link.
  ProgramRun run = runProgramWithPause(
      directory.path(), "", std::string(texts::kBannerMarks),
      [&](int) {
        std::filesystem::remove(score);
        std::filesystem::create_symlink(kFullDevice, score);
      },
      winningWeeks() + "5\n");
  EXPECT_EQ(run.status, 1);
  // The write at the close finds the device full; the exit steps try once more.
  const std::string report = errorReport(6422, "CLOSE(score.dat)");
  EXPECT_EQ(run.error, report + report);
  EXPECT_EQ(run.output.find(support::kStopLine), std::string::npos);
  // Nothing was renamed over the device, and the link is still the link.
  EXPECT_TRUE(isCharacterDevice(kFullDevice));
  EXPECT_TRUE(std::filesystem::is_symlink(score));
  EXPECT_EQ(std::filesystem::read_symlink(score), kFullDevice);
  EXPECT_EQ(directory.entries(), 1u);  // no new file, no page
}

TEST(SystemFaults, ALoadFromEndlessZeroBytesStopsWithBoundedMemory) {
  if (!isCharacterDevice(kFullDevice)) GTEST_SKIP() << "no " << kFullDevice;
  TestDirectory directory;
  std::filesystem::create_symlink(kFullDevice, directory.file("score.dat"));
  ProgramRun run = runProgram(directory.path(), "1\n", [] {
    boundProcessorTime();
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizers reserve far more address space than this; elsewhere a
    // load that kept what it read would soon run out of it.
    struct rlimit memory = {64L << 20, 64L << 20};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
  });
  // A zero byte cannot belong to an integer: the value is refused once it is
  // longer than any value kept, before the banner.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, errorReport(6101, "READ(score.dat)"));
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(isCharacterDevice(kFullDevice));
}

TEST(SystemFaults, TooManyOpenFilesAtTheSaveIsReportedForTheOpen) {
  TestDirectory directory;
  writeWholeFile(directory.file("score.dat"), kOldBest);
  // After the load, the child may have no descriptor beyond its three
  // standard streams.
  ProgramRun run = runProgramWithPause(
      directory.path(), "", std::string(texts::kBannerMarks),
      [](int child) {
        struct rlimit files = {3, 3};
        ASSERT_EQ(::prlimit(child, RLIMIT_NOFILE, &files, nullptr), 0);
      },
      winningWeeks() + "5\n",
      [] {
#if defined(__SANITIZE_ADDRESS__)
        // The leak check at exit needs descriptors of its own.
        ::setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
#endif
      });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, errorReport(6417, "OPEN(score.dat)"));
  EXPECT_EQ(readWholeFile(directory.file("score.dat")), kOldBest);
  EXPECT_EQ(directory.entries(), 1u);
}

TEST(SystemFaults, StandardInputOnADirectoryCannotBeRead) {
  TestDirectory directory;
  const std::string path = directory.path();
  ProgramRun run = runProgram(path, "1\n", [&path] {
    int onDirectory = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (onDirectory < 0 || ::dup2(onDirectory, STDIN_FILENO) < 0) ::_exit(125);
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, errorReport(6500, "READ(CON)"));
  // The first read is the menu's, after the banner.
  EXPECT_EQ(run.output.rfind(texts::kBannerMarks, 0), 0u);
  EXPECT_EQ(directory.entries(), 0u);
}

}  // namespace
}  // namespace pakupaku
