// The Win32 platform over file and pipe calls that fail or fall short as a
// test scripts them: how each Windows error code becomes a failure cause,
// the end of a pipe, and how writes are completed.
#include "platform/win32_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/call_script.h"
#include "platform/testing/test_directory.h"
#include "platform/win32_platform.h"

namespace pakupaku {
namespace {

enum class Call { createFile, readFile, writeFile, setFilePointer, setEndOfFile, flush, moveFile };

// What one scripted call does: fail with `error`, or (for reads and writes)
// move at most `most` bytes through the real call.
struct Step {
  DWORD error = ERROR_SUCCESS;
  DWORD most = 0;
  bool fails = false;
};

Step fail(DWORD error) { return {error, 0, true}; }
Step moveAtMost(DWORD most) { return {ERROR_SUCCESS, most, false}; }

// The calls still to be scripted, and how many of each were made.
support::CallScript<Call, Step> script;

// The next scripted step of `call`, its error set as the system sets it.
std::optional<Step> next(Call call) {
  std::optional<Step> step = script.next(call);
  if (step && step->fails) ::SetLastError(step->error);
  return step;
}

HANDLE WINAPI scriptedCreateFile(LPCWSTR name, DWORD access, DWORD share,
                                 LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                 HANDLE pattern) {
  if (std::optional<Step> step = next(Call::createFile); step && step->fails) {
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileW(name, access, share, security, disposition, flags, pattern);
}

BOOL WINAPI scriptedReadFile(HANDLE file, LPVOID into, DWORD count, LPDWORD got,
                             LPOVERLAPPED overlapped) {
  std::optional<Step> step = next(Call::readFile);
  if (step && step->fails) return FALSE;
  if (step) count = std::min(count, step->most);
  return ::ReadFile(file, into, count, got, overlapped);
}

BOOL WINAPI scriptedWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD put,
                              LPOVERLAPPED overlapped) {
  std::optional<Step> step = next(Call::writeFile);
  if (step && step->fails) return FALSE;
  if (step && step->most == 0) {
    *put = 0;
    return TRUE;
  }
  if (step) count = std::min(count, step->most);
  return ::WriteFile(file, bytes, count, put, overlapped);
}

BOOL WINAPI scriptedSetFilePointer(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position,
                                   DWORD method) {
  if (std::optional<Step> step = next(Call::setFilePointer); step && step->fails) return FALSE;
  return ::SetFilePointerEx(file, distance, position, method);
}

BOOL WINAPI scriptedSetEndOfFile(HANDLE file) {
  if (std::optional<Step> step = next(Call::setEndOfFile); step && step->fails) return FALSE;
  return ::SetEndOfFile(file);
}

BOOL WINAPI scriptedFlush(HANDLE file) {
  if (std::optional<Step> step = next(Call::flush); step && step->fails) return FALSE;
  return ::FlushFileBuffers(file);
}

BOOL WINAPI scriptedMoveFile(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (std::optional<Step> step = next(Call::moveFile); step && step->fails) return FALSE;
  return ::MoveFileExW(from, to, flags);
}

Win32Calls scriptedCalls() {
  Win32Calls calls;
  calls.createFile = scriptedCreateFile;
  calls.readFile = scriptedReadFile;
  calls.writeFile = scriptedWriteFile;
  calls.setFilePointer = scriptedSetFilePointer;
  calls.setEndOfFile = scriptedSetEndOfFile;
  calls.flushFileBuffers = scriptedFlush;
  calls.moveFile = scriptedMoveFile;
  return calls;
}

class Win32CallFaults : public ::testing::Test {
 protected:
  Win32CallFaults() { script = {}; }
  ~Win32CallFaults() override { script = {}; }

  std::string name(const std::string& file) const { return directory.name(file); }
  void expect(Call call, std::vector<Step> steps) {
    script.steps[call].insert(script.steps[call].end(), steps.begin(), steps.end());
  }
  FileHandle open(const std::string& file, OpenMode mode) {
    Opened opened = platform.openFile(name(file), FileAccess::readWrite, mode);
    EXPECT_EQ(opened.failure, Failure::none);
    return opened.handle;
  }

  support::TestDirectory directory;
  Win32Calls calls = scriptedCalls();
  Win32Platform platform{calls};
};

TEST_F(Win32CallFaults, EachErrorCodeBecomesItsCause) {
  const std::pair<DWORD, Failure> cases[] = {
      {ERROR_FILE_EXISTS, Failure::exists},
      {ERROR_ALREADY_EXISTS, Failure::exists},
      {ERROR_FILE_NOT_FOUND, Failure::notFound},
      {ERROR_PATH_NOT_FOUND, Failure::notFound},
      {ERROR_INVALID_DRIVE, Failure::notFound},
      {ERROR_FILENAME_EXCED_RANGE, Failure::notFound},
      {ERROR_ACCESS_DENIED, Failure::accessDenied},
      {ERROR_SHARING_VIOLATION, Failure::accessDenied},
      {ERROR_LOCK_VIOLATION, Failure::accessDenied},
      {ERROR_WRITE_PROTECT, Failure::accessDenied},
      {ERROR_TOO_MANY_OPEN_FILES, Failure::tooManyFiles},
      {ERROR_DISK_FULL, Failure::deviceFull},
      {ERROR_HANDLE_DISK_FULL, Failure::deviceFull},
      {ERROR_INVALID_NAME, Failure::invalid},
      {ERROR_INVALID_PARAMETER, Failure::invalid},
      // Anything else, even a failure that gives no code, is classed as none
      // of these.
      {ERROR_NOT_ENOUGH_MEMORY, Failure::other},
      {ERROR_GEN_FAILURE, Failure::other},
      {ERROR_SUCCESS, Failure::other},
  };
  for (const auto& [error, failure] : cases) {
    expect(Call::createFile, {fail(error)});
    Opened opened =
        platform.openFile(name("score.dat"), FileAccess::readWrite, OpenMode::createNew);
    EXPECT_EQ(opened.failure, failure) << "error " << error;
  }
  EXPECT_EQ(directory.entries(), 0u);
}

// A pipe whose writer has closed its end reports a broken pipe: that is the
// end of the input. Any other failed read is a failure with its cause.
TEST_F(Win32CallFaults, ABrokenPipeIsTheEndAndOtherReadsFailWithTheirCause) {
  const std::pair<DWORD, Transfer> cases[] = {
      {ERROR_BROKEN_PIPE, {0, Failure::none}},
      {ERROR_ACCESS_DENIED, {-1, Failure::accessDenied}},
      {ERROR_GEN_FAILURE, {-1, Failure::other}},
  };
  directory.put("score.dat", "          12\r\n");
  FileHandle file = open("score.dat", OpenMode::openExisting);
  char bytes[16];
  for (const auto& [error, transfer] : cases) {
    expect(Call::readFile, {fail(error), fail(error)});
    Transfer got = platform.readFile(file, bytes, sizeof bytes);
    EXPECT_EQ(got.count, transfer.count) << "error " << error;
    EXPECT_EQ(got.failure, transfer.failure) << "error " << error;
    got = platform.readStandardInput(bytes, sizeof bytes);
    EXPECT_EQ(got.count, transfer.count) << "standard input, error " << error;
    EXPECT_EQ(got.failure, transfer.failure) << "standard input, error " << error;
  }
  platform.closeFile(file);
}

TEST_F(Win32CallFaults, ShortWritesAreCompleted) {
  FileHandle file = open("score.dat", OpenMode::createNew);
  expect(Call::writeFile, {moveAtMost(3), moveAtMost(1)});
  const std::string record = "          13\r\n";
  Transfer put = platform.writeFile(file, record.data(), static_cast<std::int32_t>(record.size()));
  EXPECT_EQ(put.count, static_cast<std::int32_t>(record.size()));
  EXPECT_EQ(put.failure, Failure::none);
  EXPECT_EQ(script.made[Call::writeFile], 3);
  platform.closeFile(file);
  EXPECT_EQ(directory.contents("score.dat"), record);
}

// A write stops at the first that moves nothing: what had moved by then is
// reported with the cause, and a write of no bytes without an error does not
// loop.
TEST_F(Win32CallFaults, AWriteThatMakesNoProgressReportsItsCause) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::int32_t count;
    Failure failure;
  };
  const Case cases[] = {
      {"the disk fills after four bytes",
       {moveAtMost(4), fail(ERROR_DISK_FULL)},
       4,
       Failure::deviceFull},
      {"a write is refused", {fail(ERROR_LOCK_VIOLATION)}, 0, Failure::accessDenied},
      {"a write moves nothing and says nothing", {moveAtMost(2), moveAtMost(0)}, 2, Failure::other},
  };
  int round = 0;
  for (const Case& each : cases) {
    script = {};
    std::string file = "score" + std::to_string(++round) + ".dat";
    FileHandle handle = open(file, OpenMode::createNew);
    expect(Call::writeFile, each.steps);
    Transfer put = platform.writeFile(handle, "          13\r\n", 14);
    EXPECT_EQ(put.count, each.count) << each.what;
    EXPECT_EQ(put.failure, each.failure) << each.what;
    EXPECT_EQ(script.made[Call::writeFile], static_cast<int>(each.steps.size())) << each.what;
    platform.closeFile(handle);
    EXPECT_EQ(directory.contents(file),
              std::string("          13\r\n", static_cast<std::size_t>(each.count)))
        << each.what;
  }
}

TEST_F(Win32CallFaults, AFailedCutReportsItsCause) {
  directory.put("score.dat", "          12\r\n");
  FileHandle file = open("score.dat", OpenMode::openExisting);
  expect(Call::setFilePointer, {fail(ERROR_INVALID_PARAMETER)});
  EXPECT_EQ(platform.truncateFile(file, 0), Failure::invalid);
  expect(Call::setEndOfFile, {fail(ERROR_DISK_FULL)});
  EXPECT_EQ(platform.truncateFile(file, 0), Failure::deviceFull);
  platform.closeFile(file);
  EXPECT_EQ(directory.contents("score.dat"), "          12\r\n");
}

// A commit that fails, at the flush or at the rename, leaves the target as it
// was and the new file in place; tried again, it goes through.
TEST_F(Win32CallFaults, AFailedCommitChangesNothingAndMayBeTriedAgain) {
  const std::pair<Call, DWORD> cases[] = {
      {Call::flush, ERROR_DISK_FULL},
      {Call::moveFile, ERROR_SHARING_VIOLATION},
  };
  for (const auto& [call, error] : cases) {
    script = {};
    directory.put("score.dat", "          12\r\n");
    Replacement replacement;
    ASSERT_EQ(platform.beginReplacement(name("score.dat"), replacement), Failure::none);
    EXPECT_EQ(platform.writeFile(replacement.handle, "          13\r\n", 14).count, 14);
    expect(call, {fail(error)});
    EXPECT_EQ(platform.commitReplacement(replacement),
              error == ERROR_DISK_FULL ? Failure::deviceFull : Failure::accessDenied);
    EXPECT_EQ(directory.contents("score.dat"), "          12\r\n");
    EXPECT_EQ(directory.entries(), 2u);
    EXPECT_EQ(platform.commitReplacement(replacement), Failure::none);
    EXPECT_EQ(directory.contents("score.dat"), "          13\r\n");
    EXPECT_EQ(directory.entries(), 1u);
  }
}

}  // namespace
}  // namespace pakupaku
