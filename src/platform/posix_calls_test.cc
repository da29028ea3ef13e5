// The POSIX platform over system calls that fail, fall short or are
// interrupted as a test scripts them: how each errno becomes a failure cause,
// and how the platform retries and completes its calls.
#include "platform/posix_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "platform/testing/call_script.h"
#include "platform/testing/test_directory.h"

namespace pakupaku {
namespace {

enum class Call { read, write, open, close, ftruncate, fsync, rename, mkostemp, nanosleep };

// What one scripted call does: fail with `error`, or (for reads and writes)
// move at most `most` bytes through the real call.
struct Step {
  int error = 0;
  ssize_t most = 0;
};

Step fail(int error) { return {error, 0}; }
Step moveAtMost(ssize_t most) { return {0, most}; }

// The calls still to be scripted, and how many of each were made.
support::CallScript<Call, Step> script;

// The next scripted step of `call`, its error set as the system sets it.
std::optional<Step> next(Call call) {
  std::optional<Step> step = script.next(call);
  if (step && step->error != 0) errno = step->error;
  return step;
}

// A call that either fails as scripted or is the real one.
template <Call kCall, auto kReal, typename... Arguments>
auto scripted(Arguments... arguments) {
  std::optional<Step> step = next(kCall);
  if (step && step->error != 0) return decltype(kReal(arguments...))(-1);
  return kReal(arguments...);
}

ssize_t scriptedRead(int fd, void* into, size_t count) {
  std::optional<Step> step = next(Call::read);
  if (!step) return ::read(fd, into, count);
  if (step->error != 0) return -1;
  return ::read(fd, into, std::min(count, static_cast<size_t>(step->most)));
}

ssize_t scriptedWrite(int fd, const void* bytes, size_t count) {
  std::optional<Step> step = next(Call::write);
  if (!step) return ::write(fd, bytes, count);
  if (step->error != 0) return -1;
  if (step->most == 0) return 0;
  return ::write(fd, bytes, std::min(count, static_cast<size_t>(step->most)));
}

PosixCalls scriptedCalls() {
  PosixCalls calls;
  calls.read = scriptedRead;
  calls.write = scriptedWrite;
  calls.open = scripted<Call::open, PosixCalls::openFile, const char*, int, mode_t>;
  calls.close = scripted<Call::close, ::close, int>;
  calls.ftruncate = scripted<Call::ftruncate, ::ftruncate, int, off_t>;
  calls.fsync = scripted<Call::fsync, ::fsync, int>;
  calls.rename = scripted<Call::rename, ::rename, const char*, const char*>;
  calls.mkostemp = scripted<Call::mkostemp, ::mkostemp, char*, int>;
  calls.nanosleep = scripted<Call::nanosleep, ::nanosleep, const timespec*, timespec*>;
  return calls;
}

// The cases below reach the fixture from their tables, so all of it is open.
class PosixCallFaults : public ::testing::Test {
 public:
  PosixCallFaults() { script = {}; }
  ~PosixCallFaults() override { script = {}; }

  std::string name(const std::string& file) const { return directory.name(file); }
  std::string contents(const std::string& file) const {
    return directory.contents(file).value_or("");
  }
  void put(const std::string& file, const std::string& bytes) const { directory.put(file, bytes); }
  std::size_t entries() const { return directory.entries(); }
  void expect(Call call, std::initializer_list<Step> steps) {
    script.steps[call].insert(script.steps[call].end(), steps);
  }
  int made(Call call) { return script.made[call]; }

  // Opens `file` for reading and writing, creating it when it is missing.
  FileHandle open(const std::string& file) {
    Opened opened = platform.openFile(name(file), FileAccess::readWrite, OpenMode::openExisting);
    if (opened.failure == Failure::notFound) {
      opened = platform.openFile(name(file), FileAccess::readWrite, OpenMode::createNew);
    }
    EXPECT_EQ(opened.failure, Failure::none);
    return opened.handle;
  }

  support::TestDirectory directory;
  PosixCalls calls = scriptedCalls();
  PosixPlatform platform{calls};
};

TEST_F(PosixCallFaults, EachErrnoBecomesItsCause) {
  const std::pair<int, Failure> cases[] = {
      {EEXIST, Failure::exists},
      {ENOENT, Failure::notFound},
      {ENOTDIR, Failure::notFound},
      {ENAMETOOLONG, Failure::notFound},
      {EACCES, Failure::accessDenied},
      {EPERM, Failure::accessDenied},
      {EISDIR, Failure::accessDenied},
      {EROFS, Failure::accessDenied},
      {ETXTBSY, Failure::accessDenied},
      {EMFILE, Failure::tooManyFiles},
      {ENFILE, Failure::tooManyFiles},
      {ENOSPC, Failure::deviceFull},
      {EDQUOT, Failure::deviceFull},
      {EINVAL, Failure::invalid},
      {EILSEQ, Failure::invalid},
      // Anything else is classed as none of these.
      {EIO, Failure::other},
      {ENOMEM, Failure::other},
      {EBUSY, Failure::other},
      {ELOOP, Failure::other},
  };
  for (const auto& [error, failure] : cases) {
    expect(Call::open, {fail(error)});
    Opened opened =
        platform.openFile(name("score.dat"), FileAccess::readWrite, OpenMode::createNew);
    EXPECT_EQ(opened.failure, failure) << "errno " << error;
  }
  EXPECT_EQ(entries(), 0u);
}

// Every other call's failure goes through the same translation.
TEST_F(PosixCallFaults, EveryCallsFailureIsReportedWithItsCause) {
  put("score.dat", "          12\r\n");
  FileHandle file = open("score.dat");
  char bytes[16];

  expect(Call::read, {fail(EIO)});
  Transfer got = platform.readFile(file, bytes, sizeof bytes);
  EXPECT_EQ(got.count, -1);
  EXPECT_EQ(got.failure, Failure::other);

  expect(Call::read, {fail(EIO)});
  got = platform.readStandardInput(bytes, sizeof bytes);
  EXPECT_EQ(got.count, -1);
  EXPECT_EQ(got.failure, Failure::other);

  expect(Call::write, {fail(ENOSPC)});
  Transfer put = platform.writeFile(file, "13\r\n", 4);
  EXPECT_EQ(put.count, 0);
  EXPECT_EQ(put.failure, Failure::deviceFull);

  expect(Call::write, {fail(EIO)});
  put = platform.writeStandard(StandardStream::error, "13\r\n", 4);
  EXPECT_EQ(put.failure, Failure::other);

  expect(Call::ftruncate, {fail(EIO)});
  EXPECT_EQ(platform.truncateFile(file, 0), Failure::other);

  expect(Call::close, {fail(EIO)});
  EXPECT_EQ(platform.closeFile(file), Failure::other);
  ::close(static_cast<int>(file.value));  // the scripted close left it open

  Replacement replacement;
  expect(Call::mkostemp, {fail(EACCES)});
  EXPECT_EQ(platform.beginReplacement(name("score.dat"), replacement), Failure::accessDenied);
  EXPECT_EQ(contents("score.dat"), "          12\r\n");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(PosixCallFaults, InterruptedCallsAreMadeAgain) {
  put("score.dat", "          12\r\n");
  struct Case {
    const char* what;
    Call call;
    std::function<bool(PosixCallFaults&)> succeeds;
  };
  const Case cases[] = {
      {"an open", Call::open,
       [](PosixCallFaults& test) {
         Opened opened = test.platform.openFile(test.name("score.dat"), FileAccess::readOnly,
                                                OpenMode::openExisting);
         return opened.failure == Failure::none &&
                test.platform.closeFile(opened.handle) == Failure::none;
       }},
      {"a file read", Call::read,
       [](PosixCallFaults& test) {
         FileHandle file = test.open("score.dat");
         char bytes[32];
         Transfer got = test.platform.readFile(file, bytes, sizeof bytes);
         test.platform.closeFile(file);
         return got.failure == Failure::none &&
                std::string(bytes, static_cast<std::size_t>(got.count)) == "          12\r\n";
       }},
      {"a file write", Call::write,
       [](PosixCallFaults& test) {
         FileHandle file = test.open("written.dat");
         Transfer put = test.platform.writeFile(file, "13\r\n", 4);
         test.platform.closeFile(file);
         return put.count == 4 && put.failure == Failure::none &&
                test.contents("written.dat") == "13\r\n";
       }},
      {"the new file of a replacement", Call::mkostemp,
       [](PosixCallFaults& test) {
         Replacement replacement;
         if (test.platform.beginReplacement(test.name("score.dat"), replacement) != Failure::none) {
           return false;
         }
         test.platform.abandonReplacement(replacement);
         return true;
       }},
      {"a pause", Call::nanosleep,
       [](PosixCallFaults& test) {
         test.platform.pause(1);
         return true;
       }},
  };
  for (const Case& each : cases) {
    script = {};
    expect(each.call, {fail(EINTR), fail(EINTR)});
    EXPECT_TRUE(each.succeeds(*this)) << each.what;
    EXPECT_EQ(made(each.call), 3) << each.what;
  }
}

// A close that a signal interrupts has released the descriptor all the
// same: it is not reported, and not made again.
TEST_F(PosixCallFaults, AnInterruptedCloseHasClosed) {
  FileHandle file = open("score.dat");
  expect(Call::close, {fail(EINTR)});
  EXPECT_EQ(platform.closeFile(file), Failure::none);
  EXPECT_EQ(made(Call::close), 1);
  ::close(static_cast<int>(file.value));  // the scripted close left it open
}

TEST_F(PosixCallFaults, ShortWritesAreCompleted) {
  FileHandle file = open("score.dat");
  expect(Call::write, {moveAtMost(3), fail(EINTR), moveAtMost(1)});
  const std::string record = "          13\r\n";
  Transfer put = platform.writeFile(file, record.data(), static_cast<std::int32_t>(record.size()));
  EXPECT_EQ(put.count, static_cast<std::int32_t>(record.size()));
  EXPECT_EQ(put.failure, Failure::none);
  EXPECT_EQ(made(Call::write), 4);
  platform.closeFile(file);
  EXPECT_EQ(contents("score.dat"), record);
}

// A write stops at the first that moves nothing: what had moved by then is
// reported with the cause, and an error-free write of no bytes does not loop.
TEST_F(PosixCallFaults, AWriteThatMakesNoProgressReportsItsCause) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::int32_t count;
    Failure failure;
  };
  const Case cases[] = {
      {"the device fills after four bytes", {moveAtMost(4), fail(ENOSPC)}, 4, Failure::deviceFull},
      {"the device is full from the start", {fail(ENOSPC)}, 0, Failure::deviceFull},
      {"a write is refused", {fail(EACCES)}, 0, Failure::accessDenied},
      {"a write moves nothing and says nothing", {moveAtMost(2), moveAtMost(0)}, 2, Failure::other},
  };
  for (const Case& each : cases) {
    script = {};
    ::unlink(name("score.dat").c_str());
    FileHandle file = open("score.dat");
    script.steps[Call::write].assign(each.steps.begin(), each.steps.end());
    Transfer put = platform.writeFile(file, "          13\r\n", 14);
    EXPECT_EQ(put.count, each.count) << each.what;
    EXPECT_EQ(put.failure, each.failure) << each.what;
    EXPECT_EQ(made(Call::write), static_cast<int>(each.steps.size())) << each.what;
    platform.closeFile(file);
    EXPECT_EQ(contents("score.dat"),
              std::string("          13\r\n", static_cast<std::size_t>(each.count)))
        << each.what;
  }
}

// A commit that fails, at the flush or at the rename, leaves the target as it
// was and the new file in place; tried again, it goes through.
TEST_F(PosixCallFaults, AFailedCommitChangesNothingAndMayBeTriedAgain) {
  const std::pair<Call, Failure> cases[] = {
      {Call::fsync, Failure::deviceFull},
      {Call::rename, Failure::accessDenied},
  };
  for (const auto& [call, failure] : cases) {
    script = {};
    put("score.dat", "          12\r\n");
    Replacement replacement;
    ASSERT_EQ(platform.beginReplacement(name("score.dat"), replacement), Failure::none);
    EXPECT_EQ(platform.writeFile(replacement.handle, "          13\r\n", 14).count, 14);
    expect(call, {fail(failure == Failure::deviceFull ? ENOSPC : EACCES)});
    EXPECT_EQ(platform.commitReplacement(replacement), failure);
    EXPECT_EQ(contents("score.dat"), "          12\r\n");
    EXPECT_EQ(entries(), 2u);
    EXPECT_EQ(platform.commitReplacement(replacement), Failure::none);
    EXPECT_EQ(contents("score.dat"), "          13\r\n");
    EXPECT_EQ(entries(), 1u);
  }
}

}  // namespace
}  // namespace pakupaku
