// The Win32 platform held to the platform contract, on the real system (or
// its emulator): a fresh directory under the system's temporary one,
// standard handles replaced by pipes, files, NUL or the console, and a child
// process of this same program for the exit.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>

#include "platform/testing/platform_contract.h"
#include "platform/testing/test_directory.h"
#include "platform/win32_platform.h"

namespace pakupaku::contract {
namespace {

namespace fs = std::filesystem;

// A child started by exitWith finds these in its environment: the status to
// exit with and the bytes to write to standard error first.
const wchar_t kExitStatusVariable[] = L"PAKUPAKU_CONTRACT_EXIT_STATUS";
// Read back with GetEnvironmentVariableA; the variable is set from c_str, so the bytes end at
// their first zero byte.
const char kExitBytesVariable[] = "PAKUPAKU_CONTRACT_EXIT_BYTES";

// In such a child, does what it was started for before the tests begin, and
// never returns.
const bool kExitChild = [] {
  // Runs during static initialization, before any test. In the parent the status variable is
  // unset, so this is false and nothing else happens.
  wchar_t status[16];
  if (::GetEnvironmentVariableW(kExitStatusVariable, status, 16) == 0) return false;
  char bytes[256];
  // With the variable unset, length is 0 and nothing is written.
  DWORD length = ::GetEnvironmentVariableA(kExitBytesVariable, bytes, sizeof bytes);
  // A fresh platform writes to standard error, which in the child is the pipe exitWith made, then
  // ends the process with the given status.
  Win32Platform process;
  process.writeStandard(StandardStream::error, bytes, static_cast<std::int32_t>(length));
  process.exitProcess(static_cast<int>(std::wcstol(status, nullptr, 10)));
}();

// Reads until ReadFile fails or returns nothing; a pipe ends only once every write end is closed,
// so the caller must close its own writer first.
std::string drain(HANDLE handle) {
  std::string bytes;
  char piece[4096];
  DWORD got = 0;
  while (::ReadFile(handle, piece, sizeof piece, &got, nullptr) && got > 0) {
    bytes.append(piece, got);
  }
  return bytes;
}

// Empty input writes nothing, leaving a pipe or file that reads as empty at once.
void writeAll(HANDLE handle, const std::string& bytes) {
  DWORD put = 0;
  if (!bytes.empty())
    ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
}

HANDLE openNull() {
  return ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// The three standard handles replaced, and put back by `finish`.
class Win32Streams final : public SubstitutedStreams {
 public:
  // Every handle is made before any is installed, so if one fails the standard handles stay
  // untouched; saved_ keeps the originals for restore.
  Win32Streams(const fs::path& directory, const StreamWiring& wiring) : directory_(directory) {
    const DWORD numbers[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    const Wire wires[3] = {wiring.input, wiring.output, wiring.error};
    for (int stream = 0; stream < 3; ++stream) {
      saved_[stream] = ::GetStdHandle(numbers[stream]);
      made_[stream] = connect(stream, wires[stream], wiring.inputBytes);
      if (made_[stream] == INVALID_HANDLE_VALUE) failed_ = true;
    }
    for (int stream = 0; stream < 3; ++stream) {
      if (!failed_) ::SetStdHandle(numbers[stream], made_[stream]);
    }
  }
  ~Win32Streams() override { restore(); }

  bool failed() const { return failed_; }

  StreamsTaken finish() override {
    restore();
    return {take(1), take(2)};
  }

 private:
  // For input, a pipe's read end comes back with the bytes written and the writer closed, so reads
  // see them and then the end. For output or error, the write end comes back and the reader is
  // kept in taken_, or closed for closedPipe so writes fail.
  HANDLE connect(int stream, Wire wire, const std::string& input) {
    switch (wire) {
      case Wire::pipe:
      case Wire::closedPipe: {
        HANDLE reader;
        HANDLE writer;
        // Nothing reads the pipe while the input is written, so the input must fit its 64 KiB
        // buffer.
        if (!::CreatePipe(&reader, &writer, nullptr, 1 << 16)) return INVALID_HANDLE_VALUE;
        if (stream == 0) {
          writeAll(writer, input);
          ::CloseHandle(writer);
          return reader;
        }
        if (wire == Wire::closedPipe) {
          ::CloseHandle(reader);
        } else {
          taken_[stream] = reader;
        }
        return writer;
      }
      case Wire::file: {
        // FILE_FLAG_DELETE_ON_CLOSE removes the file once its last handle closes; the duplicate in
        // taken_ keeps it alive after restore closes made_.
        fs::path path = directory_ / (L".stream" + std::to_wstring(stream));
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE) return file;
        // Rewound after writing, so the platform reads the input from its start.
        if (stream == 0) {
          writeAll(file, input);
          ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        } else {
          ::DuplicateHandle(::GetCurrentProcess(), file, ::GetCurrentProcess(), &taken_[stream], 0,
                            FALSE, DUPLICATE_SAME_ACCESS);
        }
        return file;
      }
      case Wire::nullDevice:
        return openNull();
      // If the process has no console the open fails. A handle that is not a console is closed,
      // and the substitution fails.
      case Wire::terminal: {
        HANDLE console =
            ::CreateFileW(stream == 0 ? L"CONIN$" : L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD mode = 0;
        if (console != INVALID_HANDLE_VALUE && !::GetConsoleMode(console, &mode)) {
          ::CloseHandle(console);
          return INVALID_HANDLE_VALUE;
        }
        return console;
      }
    }
    return INVALID_HANDLE_VALUE;
  }

  // A file is rewound and read through its duplicate handle. A pipe is read to its end, which
  // comes because restore, called first in finish, has closed the write end.
  std::string take(int stream) {
    if (taken_[stream] == nullptr) return "";
    ::SetFilePointer(taken_[stream], 0, nullptr, FILE_BEGIN);  // a pipe ignores this
    std::string bytes = drain(taken_[stream]);
    ::CloseHandle(taken_[stream]);
    taken_[stream] = nullptr;
    return bytes;
  }

  // Runs once, from finish or the destructor, whichever comes first; every handle made is closed,
  // even when it was never installed.
  void restore() {
    if (restored_) return;
    restored_ = true;
    const DWORD numbers[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int stream = 0; stream < 3; ++stream) {
      ::SetStdHandle(numbers[stream], saved_[stream]);
      if (made_[stream] != INVALID_HANDLE_VALUE) ::CloseHandle(made_[stream]);
    }
  }

  fs::path directory_;
  HANDLE saved_[3] = {};
  HANDLE made_[3] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
  HANDLE taken_[3] = {};
  bool failed_ = false;
  bool restored_ = false;
};

class Win32Subject final : public ContractSubject {
 public:
  // Windows files have no write-only attribute, and a read-only directory
  // takes new files all the same. Its symbolic links need a privilege, and an
  // emulator may not make them at all: the subject finds out when asked.
  PlatformTraits traits() const override {
    return {.hardLinks = true,
            .symbolicLinks = true,
            .writeOnlyFiles = false,
            .lockedDirectories = false};
  }
  Platform& platform() override { return platform_; }

  std::string name(const std::string& file) override { return directory_.name(file); }

  void put(const std::string& file, const std::string& bytes) override {
    directory_.put(file, bytes);
  }
  std::optional<std::string> contents(const std::string& file) override {
    return directory_.contents(file);
  }
  std::size_t entries(const std::string& directory) override {
    return directory_.entries(directory);
  }
  void makeDirectory(const std::string& file) override { fs::create_directory(path(file)); }
  void removeDirectory(const std::string& file) override { fs::remove(path(file)); }
  // A privileged user may write to a read-only file all the same; then
  // there is none to be had.
  bool makeReadOnly(const std::string& file) override {
    ::SetFileAttributesW(path(file).c_str(), FILE_ATTRIBUTE_READONLY);
    // True only when the read-only attribute really refuses a write open; false tells the contract
    // no read-only file can be had.
    HANDLE opened = ::CreateFileW(path(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return true;
    ::CloseHandle(opened);
    return false;
  }
  bool makeWriteOnly(const std::string&) override { return false; }
  bool makeDirectoryTakeNoFiles(const std::string&) override { return false; }
  bool makeHardLink(const std::string& existing, const std::string& file) override {
    return ::CreateHardLinkW(path(file).c_str(), path(existing).c_str(), nullptr) != 0;
  }
  bool makeSymbolicLink(const std::string& existing, const std::string& file) override {
    // make_preferred turns forward slashes into backslashes, so the link's target is written as
    // Windows expects.
    std::wstring target = fs::path(existing).make_preferred().wstring();
    ::CreateSymbolicLinkW(path(file).c_str(), target.c_str(), 0);
    // Believe the link only once it is there.
    return (::GetFileAttributesW(path(file).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           ::GetFileAttributesW(path(file).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  // A null result tells the contract that this wiring could not be set up.
  std::unique_ptr<SubstitutedStreams> substitute(const StreamWiring& wiring) override {
    auto streams = std::make_unique<Win32Streams>(directory_.path(), wiring);
    if (streams->failed()) return nullptr;
    return streams;
  }

  // Starts this same program as a child with the status and bytes in its environment, where
  // kExitChild acts on them before any test. The child's standard error is the inheritable write
  // end of a pipe, and its input and output are NUL.
  ExitRun exitWith(int status, const std::string& errorBytes) override {
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE reader;
    HANDLE writer;
    if (!::CreatePipe(&reader, &writer, &inherited, 0)) return {};
    ::SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    HANDLE null =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherited, OPEN_EXISTING, 0, nullptr);
    wchar_t program[MAX_PATH];
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null;
    startup.hStdOutput = null;
    startup.hStdError = writer;
    PROCESS_INFORMATION child = {};
    ::SetEnvironmentVariableW(kExitStatusVariable, std::to_wstring(status).c_str());
    ::SetEnvironmentVariableA(kExitBytesVariable, errorBytes.c_str());
    // A null environment argument gives the child a copy of the parent's, so the variables are set
    // just for the creation and cleared right after.
    BOOL started = ::CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                    nullptr, &startup, &child);
    ::SetEnvironmentVariableW(kExitStatusVariable, nullptr);
    ::SetEnvironmentVariableA(kExitBytesVariable, nullptr);
    ::CloseHandle(writer);
    ::CloseHandle(null);
    ExitRun run;
    if (started) {
      // Drained before the wait, so a child writing more than the pipe holds is not left blocked
      // while the parent waits.
      run.error = drain(reader);
      ::WaitForSingleObject(child.hProcess, INFINITE);
      DWORD code = 0;
      if (::GetExitCodeProcess(child.hProcess, &code)) run.status = static_cast<int>(code);
      ::CloseHandle(child.hThread);
      ::CloseHandle(child.hProcess);
    }
    ::CloseHandle(reader);
    return run;
  }

 private:
  fs::path path(const std::string& file) const { return directory_.path(file); }

  support::TestDirectory directory_;
  Win32Platform platform_;
};

// The factory the parameterized suite calls to make a fresh subject, and so a fresh directory and
// platform.
std::unique_ptr<ContractSubject> makeWin32Subject() { return std::make_unique<Win32Subject>(); }

INSTANTIATE_TEST_SUITE_P(Win32, PlatformContract,
                         ::testing::Values(ContractPlatform{"Win32", makeWin32Subject}),
                         contractPlatformName);

}  // namespace
}  // namespace pakupaku::contract
