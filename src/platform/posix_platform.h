// The platform on POSIX systems: the only unit that includes system headers
// and sees errno, which it turns into the few failure causes of the interface.
// File names that hold Shift-JIS characters reach the file system as UTF-8.
#pragma once

#include "platform/platform.h"

namespace pakupaku {

class PosixPlatform final : public Platform {
 public:
  // Ignores SIGPIPE, so that a reader that has gone away shows as a failed
  // write instead of ending the process.
  PosixPlatform();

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

  void pause(std::int32_t milliseconds) override;

 protected:
  void endProcess(int status) override;
};

}  // namespace pakupaku
