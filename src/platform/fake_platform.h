// A platform for tests: standard streams and files live in memory, the pause
// takes no time, exit throws ProcessExit, and switches with plain names make
// the next calls fail the way a real system can.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace pakupaku {

// Thrown by FakePlatform::exitProcess in place of ending the test process.
struct ProcessExit {
  int status;
};

// A file or a directory. A name "a/b" is the file b in the directory a, and
// needs that directory.
struct FakeFile {
  std::string bytes;
  bool readOnly = false;   // opens for writing are refused; a directory takes no new files
  bool directory = false;  // every open is refused
  bool device = false;     // not an ordinary file: written in place, never replaced
  std::uint64_t index = 0;
  bool writeOnly = false;  // opens for reading are refused
};

class FakePlatform : public Platform {
 public:
  // Standard input. With `terminalInput` each read returns at most one line,
  // as a terminal does; otherwise as much as fits, as a pipe or file does.
  std::string input;
  bool terminalInput = false;
  bool terminalOutput = false;
  bool consoleInputDevice = false;   // standard input is a character device
  bool consoleOutputDevice = false;  // standard output is a character device

  std::string output;  // what standard output received
  std::string error;   // what standard error received

  // Fault switches. Each stays on until the test turns it off.
  Failure readError = Failure::none;       // every standard-input and file read fails
  Failure outputError = Failure::none;     // writes to standard output move nothing
  bool noSpace = false;                    // file writes move nothing: device full
  bool accessDenied = false;               // file opens for writing are refused
  std::optional<std::int32_t> shortWrite;  // file writes move at most this many bytes
  // Reads of standard input and of files bring at most this many bytes each,
  // as from a pipe whose writer pauses between them.
  std::optional<std::int32_t> shortRead;
  int openFileLimit = 1000;  // opens beyond this many fail: too many files

  std::map<std::string, FakeFile> files;
  std::int64_t pausedMilliseconds = 0;
  // Standard input from here on: these bytes, from their start.
  void replaceInput(std::string bytes) {
    input = std::move(bytes);
    inputPosition_ = 0;
  }
  int openCount() const { return static_cast<int>(handles_.size()); }

  Transfer readStandardInput(char* into, std::int32_t capacity) override;
  Transfer writeStandard(StandardStream stream, const char* bytes, std::int32_t count) override;
  bool isTerminal(StandardStream stream) override;
  bool isCharacterDevice(StandardStream stream) override;

  bool fileExists(std::string_view name) override;
  std::optional<FileIdentity> fileIdentity(std::string_view name) override;
  Opened openFile(std::string_view name, FileAccess access, OpenMode mode) override;
  Transfer readFile(FileHandle file, char* into, std::int32_t count) override;
  Transfer writeFile(FileHandle file, const char* bytes, std::int32_t count) override;
  Failure truncateFile(FileHandle file, std::int64_t length) override;
  Failure closeFile(FileHandle file) override;
  bool isRegularFile(std::string_view name) override;
  Failure beginReplacement(std::string_view target, Replacement& replacement) override;
  Failure commitReplacement(Replacement& replacement) override;
  void abandonReplacement(Replacement& replacement) override;
  void removeFile(std::string_view name) override;

  void pause(std::int32_t milliseconds) override;

 protected:
  // Throws ProcessExit.
  void endProcess(int status) override;

 private:
  struct OpenFile {
    std::string name;
    FileAccess access;
    std::size_t position = 0;
  };
  // Why a new file cannot be made under that name in its directory, or none.
  Failure refusedInDirectory(const std::string& name) const;
  // The most bytes one read may bring, `shortRead` applied.
  std::int32_t readLimit(std::int32_t count) const;

  // A replacement under way: its new file's name and the target's.
  struct ReplacementNames {
    std::string temporary;
    std::string target;
  };

  std::size_t inputPosition_ = 0;
  std::map<std::int64_t, OpenFile> handles_;
  std::map<std::int64_t, ReplacementNames> replacements_;
  std::int64_t nextHandle_ = 3;
  std::uint64_t nextIndex_ = 1;
};

}  // namespace pakupaku
