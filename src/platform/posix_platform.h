// The platform on POSIX systems: the unit of a POSIX build that makes the
// system calls (through the table in posix_calls.h) and sees errno, which it
// turns into the few failure causes of the interface.
// File names reach the file system as they are given, in UTF-8.
#pragma once

#include <optional>

#include "platform/platform.h"
#include "platform/replacement_table.h"
#include "platform/terminal_text.h"

namespace pakupaku {

struct PosixCalls;

// Another platform whose files are POSIX ones (the web page's) builds on it.
// It changes nothing for the whole process; see preparePosixProcess.
class PosixPlatform : public Platform {
 public:
  // Makes its system calls through `calls`, which must outlive it; by
  // default, the real ones. `shown`, which must outlive it too, is every
  // character beyond ASCII the program writes: what a terminal that shows
  // UTF-8 gets of the bytes (without it, a terminal gets the bytes unchanged).
  explicit PosixPlatform(ScreenCharacters shown = {});
  explicit PosixPlatform(const PosixCalls& calls, ScreenCharacters shown = {});

  Transfer readStandardInput(char* into, std::int32_t capacity) override;
  // To a terminal whose locale does not take Shift-JIS, the bytes go out
  // converted to UTF-8 through the characters shown; to anything else,
  // unchanged.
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
  void endProcess(int status) override;

 private:
  // How the bytes of standard output or standard error go out, decided at
  // the stream's first write and kept for the run.
  struct StreamText {
    bool decided = false;
    std::optional<TerminalText> converter;  // none: the bytes go out unchanged
  };
  TerminalText* converterFor(StandardStream stream);
  Transfer readDescriptor(int fd, char* into, std::int32_t count);
  Transfer writeDescriptor(int fd, const char* bytes, std::int32_t count);
  Transfer writeConverted(int fd, TerminalText& text, const char* bytes, std::int32_t count);
  bool openForWriting(int fd);
  bool openForReading(int fd);

  // Where the new file of a replacement lies and the file it replaces.
  struct ReplacementPaths {
    char temporary[1024];
    char target[1024];
  };
  using Replacements = ReplacementTable<ReplacementPaths>;

  const PosixCalls& calls_;
  ScreenCharacters shown_;
  Replacements replacements_;

  StreamText outputText_;
  StreamText errorText_;
  std::optional<bool> localeTakesShiftJis_;  // asked once, for the first terminal
};

// What the POSIX platform needs of the whole process when it is the process's
// own (systemPlatform prepares it so before it makes the platform): SIGPIPE
// ignored, so that a reader that has gone away shows as a failed write
// instead of ending the process.
void preparePosixProcess();

}  // namespace pakupaku
