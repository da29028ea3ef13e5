// The web platform held to the platform contract, compiled to WebAssembly and
// run under node by web/tests/platform_contract.mjs, which stands in for the
// page: its files are the platform's own, in Emscripten's file system in
// memory, kept through the page's storage module in an IndexedDB that node
// stands in for; its standard streams are the page's terminal, which hands
// over the arranged input a line at a time and takes what is written. A
// process's end is seen as the page sees a run's: a fresh instance of this
// program, started as a child, tells the page its status and unwinds. Beside
// the contract, the web platform's own cases: what a reload finds, and a
// storage that refuses or cannot be read.
#include <dirent.h>
#include <emscripten.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/platform_contract.h"
#include "platform/web_platform.h"

// What the runner hands this program as `Module.contract`:
//   arrange(bytes)        the page's terminal reads these bytes, a line at a
//                         time, then the end of input at every read after;
//   taken(stream)         the bytes written to standard output (1) or error
//                         (2) since the last arrange;
//   stored(name)          a promise of the bytes the storage keeps for a file
//                         of the working directory, or of null;
//   forget()              a promise that the storage keeps no files;
//   exitChild(status, bytes)  a promise of {status, error} of a fresh instance
//                         that writes `bytes` to standard error and exits
//                         with `status` through the platform; the status is
//                         -1 when it never told the page it ended.
//   failNextLoad()        the next run's load finds the storage unreadable;
//   refuseStores(refused) whether the storage refuses to keep anything, as a
//                         full one does;
//   announced()           how many saves the storage has told of.
// A child finds `Module.exitChild` = {status, bytes} set.

// clang-format off
EM_JS(int, contractChildStatus, (), {
  return Module["exitChild"] ? Module["exitChild"]["status"] : -1;
});

EM_JS(int, contractChildBytes, (char* into, int capacity), {
  const bytes = Module["exitChild"]["bytes"].subarray(0, capacity);
  HEAPU8.set(bytes, into);
  return bytes.length;
});

EM_JS(void, contractArrange, (const char* bytes, int count), {
  Module["contract"]["arrange"](HEAPU8.slice(bytes, bytes + count));
});

// Copies at most `capacity` bytes into `into`; returns how many there are.
EM_JS(int, contractTaken, (int stream, char* into, int capacity), {
  const bytes = Module["contract"]["taken"](stream);
  HEAPU8.set(bytes.subarray(0, capacity), into);
  return bytes.length;
});

// Returns -1 when the storage keeps no such file.
EM_ASYNC_JS(int, contractStored, (const char* name, char* into, int capacity), {
  const bytes = await Module["contract"]["stored"](UTF8ToString(name));
  if (bytes === null) return -1;
  HEAPU8.set(bytes.subarray(0, capacity), into);
  return bytes.length;
});

// A file of the working directory kept as the storage keeps a save: 0 once
// it holds it.
EM_ASYNC_JS(int, contractKeep, (const char* name), {
  const file = UTF8ToString(name);
  const stat = FS.stat(file);
  const kept = {"name": file, "mode": stat.mode, "timestamp": stat.mtime.getTime(),
                "contents": FS.readFile(file)};
  return (await Module["page"]["store"]([kept], [])) ? 0 : 1;
});

EM_ASYNC_JS(void, contractForget, (), {
  await Module["contract"]["forget"]();
});

EM_JS(void, contractFailNextLoad, (), {
  Module["contract"]["failNextLoad"]();
});

EM_JS(void, contractRefuseStores, (bool refused), {
  Module["contract"]["refuseStores"](refused);
});

EM_JS(int, contractAnnounced, (), {
  return Module["contract"]["announced"]();
});

EM_ASYNC_JS(int, contractExitChild, (int status, const char* bytes, int count, char* error,
                                     int capacity, int* errorLength), {
  const child = await Module["contract"]["exitChild"](status, HEAPU8.slice(bytes, bytes + count));
  const taken = child["error"].subarray(0, capacity);
  HEAPU8.set(taken, error);
  HEAP32[errorLength >> 2] = taken.length;
  return child["status"];
});
// clang-format on

namespace pakupaku::contract {
namespace {

// Takes a whole tree away, whatever its permissions.
void removeTree(const std::string& path) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) return;
  if (!S_ISDIR(status.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  ::chmod(path.c_str(), 0777);
  std::vector<std::string> names;
  if (DIR* directory = ::opendir(path.c_str())) {
    while (const dirent* entry = ::readdir(directory)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(directory);
  }
  for (const std::string& name : names) removeTree(path + "/" + name);
  ::rmdir(path.c_str());
}

// The page's terminal for the standard streams, taken back by `finish`.
class PageStreams final : public SubstitutedStreams {
 public:
  StreamsTaken finish() override { return {taken(1), taken(2)}; }

 private:
  static std::string taken(int stream) {
    std::string bytes(1 << 16, '\0');
    int count = contractTaken(stream, bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(count));
    return bytes;
  }
};

class WebSubject final : public ContractSubject {
 public:
  // A fresh working directory and a storage that keeps nothing, then the
  // platform, which makes the directory and loads what is kept.
  WebSubject() {
    contractForget();
    start(true);
  }
  ~WebSubject() override { end(); }

  // As the page reloads: the platform goes with its working directory, and a
  // fresh one loads what the storage keeps, or finds it unreadable.
  void reload(bool readable = true) {
    end();
    start(readable);
  }

  // Emscripten's file system in memory has no second name for a file, and
  // the storage keeps plain files alone, each name's bytes apart: a link
  // would come back from it as a copy. Nothing on a page makes either. The
  // page's terminal is every standard stream: a page has nothing to put in
  // its place.
  PlatformTraits traits() const override {
    return {.hardLinks = false,
            .symbolicLinks = false,
            .writeOnlyFiles = true,
            .lockedDirectories = true,
            .redirectedStreams = false};
  }
  Platform& platform() override { return *platform_; }
  // Named as the game names its files: in the working directory.
  std::string name(const std::string& file) override { return file; }

  // A file of the working directory itself is kept as well, as though an
  // earlier run had saved it.
  void put(const std::string& file, const std::string& bytes) override {
    int made = ::open(path(file).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(made, 0) << file;
    ASSERT_EQ(::write(made, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(made);
    if (file.find('/') == std::string::npos) ASSERT_EQ(contractKeep(file.c_str()), 0) << file;
  }
  std::optional<std::string> contents(const std::string& file) override {
    int opened = ::open(path(file).c_str(), O_RDONLY);
    if (opened < 0) {
      // A write-only file is read as its owner's administrator would.
      struct stat status;
      if (::stat(path(file).c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return std::nullopt;
      ::chmod(path(file).c_str(), status.st_mode | 0444);
      opened = ::open(path(file).c_str(), O_RDONLY);
      ::chmod(path(file).c_str(), status.st_mode);
      if (opened < 0) return std::nullopt;
    }
    std::string bytes;
    char piece[4096];
    ssize_t got;
    while ((got = ::read(opened, piece, sizeof piece)) > 0) {
      bytes.append(piece, static_cast<std::size_t>(got));
    }
    ::close(opened);
    return bytes;
  }
  std::optional<std::string> kept(const std::string& file) override {
    std::string bytes(1 << 16, '\0');
    int count = contractStored(file.c_str(), bytes.data(), static_cast<int>(bytes.size()));
    if (count < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(count));
    return bytes;
  }
  std::size_t entries(const std::string& directory) override {
    std::size_t count = 0;
    if (DIR* opened = ::opendir(path(directory).c_str())) {
      while (const dirent* entry = ::readdir(opened)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") ++count;
      }
      ::closedir(opened);
    }
    return count;
  }
  void makeDirectory(const std::string& file) override { ::mkdir(path(file).c_str(), 0777); }
  void removeDirectory(const std::string& file) override { ::rmdir(path(file).c_str()); }
  bool makeReadOnly(const std::string& file) override {
    return ::chmod(path(file).c_str(), 0444) == 0;
  }
  bool makeWriteOnly(const std::string& file) override {
    return ::chmod(path(file).c_str(), 0222) == 0;
  }
  bool makeDirectoryTakeNoFiles(const std::string& directory) override {
    return ::chmod(path(directory).c_str(), 0555) == 0;
  }
  bool makeHardLink(const std::string&, const std::string&) override { return false; }
  bool makeSymbolicLink(const std::string&, const std::string&) override { return false; }

  std::unique_ptr<SubstitutedStreams> substitute(const StreamWiring& wiring) override {
    const Wire wires[3] = {wiring.input, wiring.output, wiring.error};
    for (Wire wire : wires) {
      if (wire != Wire::terminal) return nullptr;
    }
    contractArrange(wiring.inputBytes.data(), static_cast<int>(wiring.inputBytes.size()));
    return std::make_unique<PageStreams>();
  }

  ExitRun exitWith(int status, const std::string& errorBytes) override {
    char error[4096];
    int length = 0;
    ExitRun run;
    run.status = contractExitChild(status, errorBytes.data(), static_cast<int>(errorBytes.size()),
                                   error, sizeof error, &length);
    run.error.assign(error, static_cast<std::size_t>(length));
    return run;
  }

 private:
  // The platform makes its working directory and goes into it.
  void start(bool readable) {
    if (!readable) contractFailNextLoad();
    platform_ = std::make_unique<WebPlatform>();
    char directory[1024];
    working_ = ::getcwd(directory, sizeof directory) == nullptr ? "" : directory;
  }
  void end() {
    platform_.reset();
    ::chdir("/");
    if (working_ != "/") removeTree(working_);
  }

  std::string path(const std::string& file) const {
    return file.empty() ? working_ : working_ + "/" + file;
  }

  std::unique_ptr<WebPlatform> platform_;
  std::string working_;
};

std::unique_ptr<ContractSubject> makeWebSubject() { return std::make_unique<WebSubject>(); }

INSTANTIATE_TEST_SUITE_P(Web, PlatformContract,
                         ::testing::Values(ContractPlatform{"Web", makeWebSubject}),
                         contractPlatformName);

// What the web platform does beyond the contract: its saves and the storage.

void replace(Platform& platform, const std::string& file, const std::string& bytes,
             Replacement& replacement) {
  ASSERT_EQ(platform.beginReplacement(file, replacement), Failure::none);
  ASSERT_EQ(
      platform.writeFile(replacement.handle, bytes.data(), static_cast<std::int32_t>(bytes.size()))
          .count,
      static_cast<std::int32_t>(bytes.size()));
}

// The next run finds the saved file with its bytes and permissions, and no
// longer a file removed before the save.
TEST(WebPlatform, ASaveIsFoundByTheNextRunAsItWasLeft) {
  WebSubject subject;
  subject.put("score.dat", "          12\r\n");
  subject.put("old.dat", "1\r\n");
  subject.reload();
  ASSERT_TRUE(subject.makeReadOnly("score.dat"));
  subject.platform().removeFile("old.dat");
  Replacement replacement;
  replace(subject.platform(), "score.dat", "          13\r\n", replacement);
  ASSERT_EQ(subject.platform().commitReplacement(replacement), Failure::none);
  subject.reload();
  EXPECT_EQ(subject.contents("score.dat"), "          13\r\n");
  EXPECT_EQ(subject.entries(""), 1u);
  EXPECT_EQ(subject.platform()
                .openFile("score.dat", FileAccess::readWrite, OpenMode::openExisting)
                .failure,
            Failure::accessDenied);
}

// The storage refuses (its quota, a private window): the save fails as on a
// full disk, nothing is announced, and once the storage takes it again the
// same commit completes.
TEST(WebPlatform, ARefusedStoreIsAFullDeviceAndTheCommitMayBeTriedAgain) {
  WebSubject subject;
  subject.put("score.dat", "          12\r\n");
  const int announced = contractAnnounced();
  Replacement replacement;
  replace(subject.platform(), "score.dat", "          13\r\n", replacement);
  contractRefuseStores(true);
  EXPECT_EQ(subject.platform().commitReplacement(replacement), Failure::deviceFull);
  EXPECT_EQ(subject.platform().commitReplacement(replacement), Failure::deviceFull);
  contractRefuseStores(false);
  EXPECT_EQ(subject.kept("score.dat"), "          12\r\n");
  EXPECT_EQ(contractAnnounced(), announced);

  ASSERT_EQ(subject.platform().commitReplacement(replacement), Failure::none);
  EXPECT_EQ(subject.kept("score.dat"), "          13\r\n");
  EXPECT_EQ(contractAnnounced(), announced + 1);
  EXPECT_EQ(subject.entries(""), 1u);
}

// A storage that could not be read may hold a better score than the run
// knows: no save of that run overwrites it.
TEST(WebPlatform, AStorageThatCouldNotBeReadIsNeverOverwritten) {
  WebSubject subject;
  subject.put("score.dat", "          99\r\n");
  subject.reload(false);
  EXPECT_FALSE(subject.platform().fileExists("score.dat"));
  Opened created =
      subject.platform().openFile("score.dat", FileAccess::readWrite, OpenMode::createNew);
  ASSERT_EQ(created.failure, Failure::none);
  subject.platform().closeFile(created.handle);
  Replacement replacement;
  replace(subject.platform(), "score.dat", "          13\r\n", replacement);
  EXPECT_EQ(subject.platform().commitReplacement(replacement), Failure::deviceFull);
  subject.platform().abandonReplacement(replacement);
  EXPECT_EQ(subject.kept("score.dat"), "          99\r\n");
}

// In a child: the platform made as a run makes it, the bytes written to
// standard error, and the end through the platform's exit.
[[noreturn]] void beAnExitChild(int status) {
  char bytes[256];
  int count = contractChildBytes(bytes, sizeof bytes);
  WebPlatform process;
  process.writeStandard(StandardStream::error, bytes, count);
  process.exitProcess(status);
}

}  // namespace
}  // namespace pakupaku::contract

int main(int argc, char** argv) {
  int childStatus = contractChildStatus();
  if (childStatus >= 0) pakupaku::contract::beAnExitChild(childStatus);
  ::testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  std::fflush(nullptr);
  emscripten_force_exit(status);
}
