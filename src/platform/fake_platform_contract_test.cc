// The fake platform held to the platform contract: its files, streams and
// exit are arranged through its public fields.
#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "platform/testing/platform_contract.h"

namespace pakupaku::contract {
namespace {

// The fake's streams are its own public fields, so finishing hands back what `output` and `error`
// hold, and nothing has to be restored.
class FakeStreams final : public SubstitutedStreams {
 public:
  explicit FakeStreams(FakePlatform& fake) : fake_(fake) {}
  StreamsTaken finish() override { return {fake_.output, fake_.error}; }

 private:
  FakePlatform& fake_;
};

// Serves the contract through one FakePlatform: `name` leaves names unchanged, and set-up calls
// write straight into its `files` map, without the fault switches or open limits.
class FakeSubject final : public ContractSubject {
 public:
  // The fake keeps no links: each name is a file of its own.
  PlatformTraits traits() const override {
    return {.hardLinks = false,
            .symbolicLinks = false,
            .writeOnlyFiles = true,
            .lockedDirectories = true};
  }
  Platform& platform() override { return fake_; }
  std::string name(const std::string& file) override { return file; }

  // Indexes from here run 1001, 1002 and on, while files created through `openFile` take 1, 2 and
  // on. A put to an existing name overwrites its bytes and gives it a new index.
  void put(const std::string& file, const std::string& bytes) override {
    FakeFile& made = fake_.files[file];
    made.bytes = bytes;
    made.index = ++made_ + 1000;
  }
  std::optional<std::string> contents(const std::string& file) override {
    auto found = fake_.files.find(file);
    if (found == fake_.files.end()) return std::nullopt;
    return found->second.bytes;
  }
  // Counts names directly inside. With prefix "kept/", "kept/best.dat" counts but "kept/a/b" and
  // "keptx" do not; for the top level, only names with no slash count. Replacement files count
  // too.
  std::size_t entries(const std::string& directory) override {
    std::string prefix = directory.empty() ? "" : directory + "/";
    std::size_t count = 0;
    for (const auto& [file, ignored] : fake_.files) {
      if (file.starts_with(prefix) && file.find('/', prefix.size()) == std::string::npos) ++count;
    }
    return count;
  }
  void makeDirectory(const std::string& file) override {
    FakeFile& made = fake_.files[file];
    made.directory = true;
    made.index = ++made_ + 1000;
  }
  void removeDirectory(const std::string& file) override { fake_.files.erase(file); }
  bool makeReadOnly(const std::string& file) override {
    fake_.files.at(file).readOnly = true;
    return true;
  }
  bool makeWriteOnly(const std::string& file) override {
    fake_.files.at(file).writeOnly = true;
    return true;
  }
  // A readOnly directory makes `refusedInDirectory` answer access denied to any new file in it.
  bool makeDirectoryTakeNoFiles(const std::string& directory) override {
    fake_.files.at(directory).readOnly = true;
    return true;
  }
  // The fake has no links, and `traits` says so, so the link cases skip.
  bool makeHardLink(const std::string&, const std::string&) override { return false; }
  bool makeSymbolicLink(const std::string&, const std::string&) override { return false; }

  // Only a terminal or the null device counts as a character device. A closed pipe makes output
  // writes fail as `other`, while error writes still succeed. Input restarts at the wired bytes,
  // and earlier output is cleared.
  std::unique_ptr<SubstitutedStreams> substitute(const StreamWiring& wiring) override {
    fake_.replaceInput(wiring.inputBytes);
    fake_.terminalInput = wiring.input == Wire::terminal;
    fake_.consoleInputDevice = wiring.input == Wire::terminal || wiring.input == Wire::nullDevice;
    fake_.terminalOutput = wiring.output == Wire::terminal;
    fake_.consoleOutputDevice =
        wiring.output == Wire::terminal || wiring.output == Wire::nullDevice;
    fake_.outputError = wiring.output == Wire::closedPipe ? Failure::other : Failure::none;
    fake_.output.clear();
    fake_.error.clear();
    return std::make_unique<FakeStreams>(fake_);
  }

  // A separate FakePlatform stands in for the child process, so the subject's own fake is
  // untouched. The thrown ProcessExit carries the status, and -1 marks an exit that came back.
  ExitRun exitWith(int status, const std::string& errorBytes) override {
    FakePlatform process;
    process.writeStandard(StandardStream::error, errorBytes.data(),
                          static_cast<std::int32_t>(errorBytes.size()));
    try {
      process.exitProcess(status);
    } catch (const ProcessExit& exit) {
      return {exit.status, process.error};
    }
    return {-1, process.error};  // the exit came back
  }

 private:
  FakePlatform fake_;
  std::uint64_t made_ = 0;
};

std::unique_ptr<ContractSubject> makeFakeSubject() { return std::make_unique<FakeSubject>(); }

INSTANTIATE_TEST_SUITE_P(Fake, PlatformContract,
                         ::testing::Values(ContractPlatform{"Fake", makeFakeSubject}),
                         contractPlatformName);

}  // namespace
}  // namespace pakupaku::contract
