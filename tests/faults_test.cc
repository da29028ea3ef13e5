// Faults injected into whole games over the in-memory platform: every error
// number the game can meet, raised by the statement that meets it, with the
// report, the exit status and the files left behind; and a save that fails
// after each of its file-system calls in turn, on the in-memory files and on
// real ones alike, which must leave every file with its old bytes or its new
// bytes, whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>

#include "expected_page.h"
#include "game/texts.h"
#include "game_in_process.h"
#include "platform/fake_platform.h"
#include "platform/posix_platform.h"
#include "platform/testing/failing_platform.h"
#include "platform/platform_wrapper.h"
#include "platform/testing/test_directory.h"
#include "runtime/errors.h"
#include "support.h"

namespace {
// While set, allocations that may fail (new with std::nothrow, as a new file
// channel is made) fail: the process is out of memory.
bool refuseNothrowAllocations = false;
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (refuseNothrowAllocations) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace pakupaku {
namespace {

using support::errorReport;
using support::kOldBest;
using support::kStopLine;
using support::pageFileKey;
using support::playOnFake;
using support::scoreFileKey;
using support::winningWeeks;

// The best after the winning weeks.
const std::string kNewBest = "          13\r\n";
const std::string kOldPage = " <html>an older page, longer than the new one will be</html>\r\n";

// The clearing page the winning weeks write, with their best of 13 made in
// year 1, month 5, week 3.
std::string freshPage() {
  return support::expectedPage({"         13", "KN848880  ", 1, 5, 3, support::PageEnd::clearing});
}

// What one of the game's files is after the run.
enum class Left : std::uint8_t { absent, old, fresh, directory };

void expectFile(const FakePlatform& fake, const std::string& name, Left left,
                const std::string& old, const std::string& fresh) {
  SCOPED_TRACE(name);
  auto found = fake.files.find(name);
  if (left == Left::absent) {
    EXPECT_EQ(found, fake.files.end());
    return;
  }
  ASSERT_NE(found, fake.files.end());
  switch (left) {
    case Left::old:
      EXPECT_EQ(found->second.bytes, old);
      break;
    case Left::fresh:
      EXPECT_EQ(found->second.bytes, fresh);
      break;
    default:
      EXPECT_TRUE(found->second.directory);
      break;
  }
}

// No file beyond the game's two is left behind: no new file of a save that
// failed.
void expectOnlyTheGamesFiles(const FakePlatform& fake) {
  for (const auto& [name, file] : fake.files) {
    EXPECT_TRUE(name == scoreFileKey() || name == pageFileKey()) << "left behind: " << name;
  }
}

TEST(Faults, EveryErrorNumberIsRaisedByItsStatementInAWholeGame) {
  struct Row {
    const char* what;
    int number;
    std::string statement;  // "READ(CON)" and so on; empty for an error of no statement
    int reports;            // a failed close is reported again when the exit steps try it once more
    std::function<void(FakePlatform&)> arrange;  // the run starts with kOldBest and no page
    std::string input;
    bool beforeBanner;  // the load at start-up fails
    Left score;
    Left page;
    // Every file-system call fails with this cause, from the first on.
    std::optional<Failure> everyFileCallFails = std::nullopt;
  };
  const std::string win = winningWeeks();
  const std::string con = "READ(CON)";
  const std::string file = "READ(score.dat)";
  auto nothing = [](FakePlatform&) {};
  auto scoreHolds = [](std::string bytes) {
    return [bytes](FakePlatform& fake) { fake.files[scoreFileKey()].bytes = bytes; };
  };
  auto noScoreFile = [](FakePlatform& fake) { fake.files.erase(scoreFileKey()); };
  const Row rows[] = {
      // Typed answers.
      {"beyond 32 bits", 6100, con, 1, nothing, "2147483648\n", false, Left::old, Left::absent},
      {"a word", 6101, con, 1, nothing, "abc\n", false, Left::old, Left::absent},
      {"a second radix sign", 6302, con, 1, nothing, "16#1#0\n", false, Left::old, Left::absent},
      {"a radix below 2", 6303, con, 1, nothing, "1#0\n", false, Left::old, Left::absent},
      {"131 bytes on a terminal line", 6407, con, 1,
       [](FakePlatform& fake) { fake.terminalInput = true; }, std::string(131, '1') + "\r\n", false,
       Left::old, Left::absent},
      {"standard input fails", 6500, con, 1,
       [](FakePlatform& fake) {
         fake.files.erase(scoreFileKey());  // no load, so the first read is the menu's
         fake.readError = Failure::other;
       },
       "1\n", false, Left::absent, Left::absent},
      {"end of input at the menu", 6501, con, 1, nothing, "", false, Left::old, Left::absent},
      {"Ctrl+Z ends a line", 6501, con, 1, nothing, "\x1a\r\n", false, Left::old, Left::absent},
      {"end of input at the continue prompt, after the save", 6501, con, 1, nothing, win, false,
       Left::fresh, Left::fresh},
      {"a repeat count of zero", 6502, con, 1, nothing, "*5\n", false, Left::old, Left::absent},
      {"a second repeat count", 6503, con, 1, nothing, "2*3*4\n", false, Left::old, Left::absent},
      {"a quoted integer", 6504, con, 1, nothing, "'5'\n", false, Left::old, Left::absent},
      // The best score at start-up.
      {"a best beyond 32 bits", 6100, file, 1, scoreHolds("99999999999\r\n"), win, true, Left::old,
       Left::absent},
      {"a best that is a word", 6101, file, 1, scoreHolds("best\r\n"), win, true, Left::old,
       Left::absent},
      {"a best with two radix signs", 6302, file, 1, scoreHolds("16#1#0\r\n"), win, true, Left::old,
       Left::absent},
      {"a best with radix 37", 6303, file, 1, scoreHolds("37#1\r\n"), win, true, Left::old,
       Left::absent},
      {"the best cannot be read", 6500, file, 1,
       [](FakePlatform& fake) {
         fake.files[scoreFileKey()].bytes = kOldBest;
         fake.readError = Failure::other;
       },
       win, true, Left::old, Left::absent},
      {"a best with a zero repeat count", 6502, file, 1, scoreHolds("0*5\r\n"), win, true,
       Left::old, Left::absent},
      {"a best with two repeat counts", 6503, file, 1, scoreHolds("2*3*4\r\n"), win, true,
       Left::old, Left::absent},
      {"a best in parentheses", 6504, file, 1, scoreHolds("(5)\r\n"), win, true, Left::old,
       Left::absent},
      // Opens.
      {"an open failure of no known cause", 6412, "OPEN(score.dat)", 1,
       nothing, win, true, Left::old, Left::absent, Failure::other},
      {"score.dat is a directory", 6414, "OPEN(score.dat)", 1,
       [](FakePlatform& fake) {
         fake.files[scoreFileKey()] = FakeFile{"", false, true};
       },
       win, true, Left::directory, Left::absent},
      {"the page is a directory", 6414, "OPEN(" + std::string(texts::kPageFileName) + ")", 1,
       [](FakePlatform& fake) {
         fake.files[pageFileKey()] = FakeFile{"", false, true};
       },
       win, false, Left::fresh, Left::directory},
      {"score.dat appears before the save creates it", 6415, "OPEN(score.dat)", 1,
       noScoreFile, win, false, Left::absent, Left::absent, Failure::exists},
      {"the directory is gone at the save", 6416, "OPEN(score.dat)", 1,
       noScoreFile, win, false, Left::absent, Left::absent, Failure::notFound},
      {"too many files open", 6417, "OPEN(score.dat)", 1,
       [](FakePlatform& fake) { fake.openFileLimit = 0; }, win, true, Left::old, Left::absent},
      // Writes and closes.
      {"a read-only score.dat", 6421, "WRITE(score.dat)", 1,
       [](FakePlatform& fake) {
         fake.files[scoreFileKey()] = FakeFile{kOldBest, true};
       },
       win, false, Left::old, Left::absent},
      {"a write that falls short", 6421, "CLOSE(score.dat)", 2,
       [](FakePlatform& fake) { fake.shortWrite = 3; }, win, false, Left::old, Left::absent},
      {"a full disk", 6422, "CLOSE(score.dat)", 2, [](FakePlatform& fake) { fake.noSpace = true; },
       win, false, Left::old, Left::absent},
      {"no memory for the channel", 6700, "", 1,
       [](FakePlatform& fake) {
         fake.files.erase(scoreFileKey());  // no load: the save's open is the first
         refuseNothrowAllocations = true;
       },
       win, false, Left::absent, Left::absent},
  };
  const std::string page = freshPage();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakePlatform fake;
    fake.files[scoreFileKey()].bytes = kOldBest;
    row.arrange(fake);
    fake.input = row.input;
    const std::map<std::string, FakeFile> before = fake.files;
    auto oldBytes = [&before](const std::string& name) {
      auto found = before.find(name);
      return found == before.end() ? std::string() : found->second.bytes;
    };
    FailingPlatform failing(fake);
    if (row.everyFileCallFails) {
      failing.failAfter = 0;
      failing.cause = *row.everyFileCallFails;
    }
    int status = support::playGame(failing);
    refuseNothrowAllocations = false;

    EXPECT_EQ(status, 1);
    std::string report = errorReport(row.number, row.statement);
    std::string reports;
    for (int k = 0; k < row.reports; ++k) reports += report;
    // The report up to its message, then the whole of standard error.
    EXPECT_EQ(fake.error.substr(0, report.size() - 2 - errorMessage(row.number).size()),
              report.substr(0, report.size() - 2 - errorMessage(row.number).size()));
    EXPECT_EQ(fake.error, reports);
    if (row.beforeBanner) {
      EXPECT_EQ(fake.output, "");  // the load comes before the banner
    } else {
      EXPECT_EQ(fake.output.rfind(texts::kBannerMarks, 0), 0u);
    }
    EXPECT_EQ(fake.output.find(kStopLine), std::string::npos);
    expectFile(fake, scoreFileKey(), row.score, oldBytes(scoreFileKey()), kNewBest);
    expectFile(fake, pageFileKey(), row.page, oldBytes(pageFileKey()), page);
    expectOnlyTheGamesFiles(fake);
  }
}

// Where a swept game keeps its files: the in-memory platform's, or the real
// POSIX platform's in a temporary directory, which is the working directory
// while the subject lives. Either way the standard streams, the pause and the
// exit are those of `streams`, an in-memory platform.
class FileSubject {
 public:
  virtual ~FileSubject() = default;
  virtual const char* what() const = 0;
  // The platform the game runs on.
  virtual Platform& platform() = 0;
  // Puts a file there before the run, named by the game's name for it.
  virtual void put(const std::string& name, const std::string& bytes) = 0;
  // Every file there, by the game's name for it, with its bytes.
  virtual std::map<std::string, std::string> files() = 0;

  FakePlatform streams;
};

class InMemory final : public FileSubject {
 public:
  const char* what() const override { return "in memory"; }
  Platform& platform() override { return streams; }
  void put(const std::string& name, const std::string& bytes) override {
    streams.files[name].bytes = bytes;
  }
  std::map<std::string, std::string> files() override {
    std::map<std::string, std::string> found;
    for (const auto& [name, file] : streams.files) found[name] = file.bytes;
    return found;
  }
};

class OnDisk final : public FileSubject {
 public:
  OnDisk() : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory_.path());
  }
  ~OnDisk() override { std::filesystem::current_path(saved_); }

  const char* what() const override { return "on disk"; }
  Platform& platform() override { return platform_; }
  // The game names its files as the disk does, so the keys are the names.
  void put(const std::string& name, const std::string& bytes) override {
    directory_.put(name, bytes);
  }
  std::map<std::string, std::string> files() override {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory_.path())) {
      std::string name = entry.path().filename().string();
      found[name] = directory_.contents(name).value_or("");
    }
    return found;
  }

 private:
  support::TestDirectory directory_;
  std::filesystem::path saved_;
  PosixPlatform posix_;
  PlatformWrapper platform_{streams, posix_};  // the real files under the in-memory streams
};

// How one swept run ended.
struct SweepRun {
  int status = -1;
  bool failed = false;  // a call was made to fail
  std::string output;
  std::string error;
  std::map<std::string, std::string> files;
};

struct Sweep {
  bool filesExist;
  Failure cause;
  bool once;
  int after;
};

SweepRun runSwept(FileSubject& subject, const Sweep& sweep) {
  if (sweep.filesExist) {
    subject.put(scoreFileKey(), kOldBest);
    subject.put(pageFileKey(), kOldPage);
  }
  subject.streams.input = winningWeeks() + "5\n";
  FailingPlatform failing(subject.platform());
  failing.failAfter = sweep.after;
  failing.cause = sweep.cause;
  failing.once = sweep.once;
  SweepRun run;
  run.status = support::playGame(failing);
  run.failed = failing.failed();
  run.output = subject.streams.output;
  run.error = subject.streams.error;
  run.files = subject.files();
  return run;
}

// The files keep their old bytes or get all of their new ones; the page is
// never newer than score.dat, which is written first; no new file of a failed
// save is left behind; a run that nothing made fail wins and saves both.
void expectWholeFiles(const SweepRun& run, const Sweep& sweep, const std::string& page) {
  EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status;
  if (run.status == 0) {
    EXPECT_EQ(run.error, "");
  }
  auto left = [&](const std::string& name, const std::string& old, const std::string& fresh) {
    auto found = run.files.find(name);
    if (found == run.files.end()) return Left::absent;
    if (found->second == fresh) return Left::fresh;
    EXPECT_EQ(found->second, old) << name << " is neither old nor new";
    return Left::old;
  };
  Left score = left(scoreFileKey(), kOldBest, kNewBest);
  Left pageLeft = left(pageFileKey(), kOldPage, page);
  Left before = sweep.filesExist ? Left::old : Left::absent;
  if (score != Left::fresh) {
    EXPECT_EQ(score, before);
  }
  if (pageLeft != Left::fresh) {
    EXPECT_EQ(pageLeft, before);
  }
  if (pageLeft == Left::fresh) {
    EXPECT_EQ(score, Left::fresh);
  }
  if (!run.failed) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(score, Left::fresh);
    EXPECT_EQ(pageLeft, Left::fresh);
  }
  for (const auto& [name, bytes] : run.files) {
    EXPECT_TRUE(name == scoreFileKey() || name == pageFileKey()) << "left behind: " << name;
  }
}

// A save that fails after each file-system call of the run in turn, the load
// and both saves included, until the run completes: the failure once (the
// next call works again) or for good, for the causes a system reports. The
// same run goes over the in-memory files and over real ones, and the two must
// end alike: the same status, the same dialogue and report, the same files.
TEST(Faults, ASaveFailingAtAnyCallLeavesTheOldOrTheNewFilesWhole) {
  const std::string page = freshPage();
  for (bool filesExist : {true, false}) {
    for (Failure cause :
         {Failure::other, Failure::deviceFull, Failure::accessDenied, Failure::exists,
          Failure::notFound, Failure::tooManyFiles, Failure::invalid}) {
      for (bool once : {true, false}) {
        bool completed = false;
        for (int after = 0; !completed; ++after) {
          Sweep sweep{filesExist, cause, once, after};
          SCOPED_TRACE(std::string(filesExist ? "files there before" : "no files before") +
                       ", cause " + std::to_string(static_cast<int>(cause)) +
                       (once ? ", once" : ", for good") + ", after " + std::to_string(after) +
                       " calls");
          ASSERT_LT(after, 100) << "the run never completed";
          InMemory memory;
          SweepRun fake = runSwept(memory, sweep);
          OnDisk disk;
          SweepRun real = runSwept(disk, sweep);
          for (const SweepRun* run : {&fake, &real}) {
            SCOPED_TRACE(run == &fake ? memory.what() : disk.what());
            expectWholeFiles(*run, sweep, page);
          }
          EXPECT_EQ(real.status, fake.status);
          EXPECT_EQ(real.failed, fake.failed);
          EXPECT_EQ(real.output, fake.output);
          EXPECT_EQ(real.error, fake.error);
          EXPECT_EQ(real.files, fake.files);
          completed = !fake.failed && !real.failed;
        }
      }
    }
  }
}

}  // namespace
}  // namespace pakupaku
