// The POSIX platform held to the platform contract, on the real system: a
// fresh directory under the system's temporary one, standard descriptors
// replaced by pipes, files, /dev/null or a pseudo-terminal, and a child
// process for the exit. Run by a privileged user, the subject checks file
// permissions as an ordinary user does (through the file-system user id), so
// that read-only files and directories mean what they say.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix_platform.h"
#include "platform/testing/platform_contract.h"
#include "platform/testing/test_directory.h"

namespace pakupaku::contract {
namespace {

// An ordinary user's id, for the checks of file permissions.
constexpr uid_t kOrdinaryUser = 65534;

std::string drain(int fd) {
  std::string bytes;
  char piece[4096];
  ssize_t got;
  while ((got = ::read(fd, piece, sizeof piece)) > 0) bytes.append(piece, static_cast<size_t>(got));
  return bytes;
}

void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

// The three standard descriptors replaced, and put back by `finish`.
class PosixStreams final : public SubstitutedStreams {
 public:
  PosixStreams(const std::string& directory, const StreamWiring& wiring) : directory_(directory) {
    std::fflush(nullptr);
    for (int fd = 0; fd < 3; ++fd) saved_[fd] = ::dup(fd);
    Wire wires[3] = {wiring.input, wiring.output, wiring.error};
    for (int fd = 0; fd < 3; ++fd) {
      int made = connect(fd, wires[fd], fd == 0 ? wiring.inputBytes : std::string());
      if (made < 0) {
        failed_ = true;
        continue;
      }
      ::dup2(made, fd);
      ::close(made);
    }
  }
  ~PosixStreams() override { restore(); }

  bool failed() const { return failed_; }

  StreamsTaken finish() override {
    restore();
    return {take(1), take(2)};
  }

 private:
  // A descriptor of the wire for standard descriptor `fd`; for output, the
  // test's end is kept in `taken_`.
  int connect(int fd, Wire wire, const std::string& input) {
    switch (wire) {
      case Wire::pipe:
      case Wire::closedPipe: {
        int ends[2];
        if (::pipe(ends) != 0) return -1;
        if (fd == 0) {
          writeAll(ends[1], input);
          ::close(ends[1]);
          return ends[0];
        }
        if (wire == Wire::closedPipe) {
          ::close(ends[0]);
        } else {
          taken_[fd] = ends[0];
        }
        return ends[1];
      }
      case Wire::file: {
        std::string path = directory_ + "/.stream" + std::to_string(fd);
        int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (made < 0) return -1;
        ::unlink(path.c_str());
        if (fd == 0) {
          writeAll(made, input);
          ::lseek(made, 0, SEEK_SET);
        } else {
          taken_[fd] = ::dup(made);
        }
        return made;
      }
      case Wire::nullDevice:
        return ::open("/dev/null", O_RDWR | O_CLOEXEC);
      case Wire::terminal: {
        if (terminal_ < 0) {
          terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
          if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0) return -1;
        }
        const char* name = ::ptsname(terminal_);
        return name == nullptr ? -1 : ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
      }
    }
    return -1;
  }

  std::string take(int fd) {
    if (taken_[fd] < 0) return "";
    ::lseek(taken_[fd], 0, SEEK_SET);  // a file is read from its start; a pipe ignores this
    std::string bytes = drain(taken_[fd]);
    ::close(taken_[fd]);
    taken_[fd] = -1;
    return bytes;
  }

  void restore() {
    if (restored_) return;
    restored_ = true;
    for (int fd = 0; fd < 3; ++fd) {
      ::dup2(saved_[fd], fd);
      ::close(saved_[fd]);
    }
    if (terminal_ >= 0) ::close(terminal_);
  }

  std::string directory_;
  int saved_[3] = {-1, -1, -1};
  int taken_[3] = {-1, -1, -1};
  int terminal_ = -1;
  bool failed_ = false;
  bool restored_ = false;
};

class PosixSubject final : public ContractSubject {
 public:
  // The platform as the process's own has it: a reader that has gone away
  // shows as a failed write.
  PosixSubject() {
    preparePosixProcess();
    if (::geteuid() == 0) {
      ::chmod(directory_.path().c_str(), 0777);
      ::setfsuid(kOrdinaryUser);
      ordinary_ = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == kOrdinaryUser;
    } else {
      ordinary_ = true;
    }
  }
  // The directory goes with the test's own privileges.
  ~PosixSubject() override {
    if (::geteuid() == 0) ::setfsuid(0);
  }

  PlatformTraits traits() const override { return {}; }
  Platform& platform() override { return platform_; }
  std::string name(const std::string& file) override { return directory_.name(file); }

  void put(const std::string& file, const std::string& bytes) override {
    directory_.put(file, bytes);
  }
  // Read with the test's own privileges, so that a write-only file shows too.
  std::optional<std::string> contents(const std::string& file) override {
    if (::geteuid() == 0) ::setfsuid(0);
    std::optional<std::string> bytes = directory_.contents(file);
    if (::geteuid() == 0) ::setfsuid(kOrdinaryUser);
    return bytes;
  }
  std::size_t entries(const std::string& directory) override {
    return directory_.entries(directory);
  }
  void makeDirectory(const std::string& file) override { ::mkdir(name(file).c_str(), 0777); }
  void removeDirectory(const std::string& file) override { ::rmdir(name(file).c_str()); }
  bool makeReadOnly(const std::string& file) override { return restrict(file, 0444, O_WRONLY); }
  bool makeWriteOnly(const std::string& file) override { return restrict(file, 0222, O_RDONLY); }
  bool makeDirectoryTakeNoFiles(const std::string& directory) override {
    ::chmod(name(directory).c_str(), 0555);
    std::string probe = name(directory) + "/probe";
    int made = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (made < 0) return true;
    ::close(made);
    ::unlink(probe.c_str());
    return false;
  }
  bool makeHardLink(const std::string& existing, const std::string& file) override {
    return ::link(name(existing).c_str(), name(file).c_str()) == 0;
  }
  bool makeSymbolicLink(const std::string& existing, const std::string& file) override {
    return ::symlink(existing.c_str(), name(file).c_str()) == 0;
  }

  std::unique_ptr<SubstitutedStreams> substitute(const StreamWiring& wiring) override {
    auto streams = std::make_unique<PosixStreams>(directory_.path().string(), wiring);
    if (streams->failed()) return nullptr;
    return streams;
  }

  ExitRun exitWith(int status, const std::string& errorBytes) override {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
      ::dup2(ends[1], 2);
      ::close(ends[0]);
      ::close(ends[1]);
      PosixPlatform process;
      process.writeStandard(StandardStream::error, errorBytes.data(),
                            static_cast<std::int32_t>(errorBytes.size()));
      process.exitProcess(status);
    }
    ::close(ends[1]);
    ExitRun run;
    run.error = drain(ends[0]);
    ::close(ends[0]);
    int waited = 0;
    if (child > 0 && ::waitpid(child, &waited, 0) == child && WIFEXITED(waited)) {
      run.status = WEXITSTATUS(waited);
    }
    return run;
  }

 private:
  // Gives the file `mode` and tells whether an open with `refused` is
  // refused now.
  bool restrict(const std::string& file, mode_t mode, int refused) {
    if (!ordinary_) return false;
    ::chmod(name(file).c_str(), mode);
    int opened = ::open(name(file).c_str(), refused);
    if (opened < 0) return true;
    ::close(opened);
    return false;
  }

  support::TestDirectory directory_;
  bool ordinary_ = false;
  PosixPlatform platform_;
};

std::unique_ptr<ContractSubject> makePosixSubject() { return std::make_unique<PosixSubject>(); }

INSTANTIATE_TEST_SUITE_P(Posix, PlatformContract,
                         ::testing::Values(ContractPlatform{"Posix", makePosixSubject}),
                         contractPlatformName);

}  // namespace
}  // namespace pakupaku::contract
