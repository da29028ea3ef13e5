// A platform that hands every call to another one, or the calls on files to
// one platform and the rest (the standard streams, the pause and the exit) to
// another, such as the real files under the in-memory streams. A derived
// platform overrides the few calls it changes (the recording platform its
// reads of standard input, a test's its failures), and the rest reach the
// platform underneath unchanged.
#pragma once

#include "platform/platform.h"

namespace pakupaku {

class PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& target) : PlatformWrapper(target, target) {}
  PlatformWrapper(Platform& streams, Platform& files) : streams_(streams), files_(files) {}

  Transfer readStandardInput(char* into, std::int32_t capacity) override {
    return streams_.readStandardInput(into, capacity);
  }
  Transfer writeStandard(StandardStream stream, const char* bytes, std::int32_t count) override {
    return streams_.writeStandard(stream, bytes, count);
  }
  bool isTerminal(StandardStream stream) override { return streams_.isTerminal(stream); }
  bool isCharacterDevice(StandardStream stream) override {
    return streams_.isCharacterDevice(stream);
  }

  bool fileExists(std::string_view name) override { return files_.fileExists(name); }
  std::optional<FileIdentity> fileIdentity(std::string_view name) override {
    return files_.fileIdentity(name);
  }
  Opened openFile(std::string_view name, FileAccess access, OpenMode mode) override {
    return files_.openFile(name, access, mode);
  }
  Transfer readFile(FileHandle file, char* into, std::int32_t count) override {
    return files_.readFile(file, into, count);
  }
  Transfer writeFile(FileHandle file, const char* bytes, std::int32_t count) override {
    return files_.writeFile(file, bytes, count);
  }
  Failure truncateFile(FileHandle file, std::int64_t length) override {
    return files_.truncateFile(file, length);
  }
  Failure closeFile(FileHandle file) override { return files_.closeFile(file); }
  bool isRegularFile(std::string_view name) override { return files_.isRegularFile(name); }
  Failure beginReplacement(std::string_view target, Replacement& replacement) override {
    return files_.beginReplacement(target, replacement);
  }
  Failure commitReplacement(Replacement& replacement) override {
    return files_.commitReplacement(replacement);
  }
  void abandonReplacement(Replacement& replacement) override {
    files_.abandonReplacement(replacement);
  }
  void removeFile(std::string_view name) override { files_.removeFile(name); }

  void pause(std::int32_t milliseconds) override { streams_.pause(milliseconds); }

 protected:
  void endProcess(int status) override { streams_.exitProcess(status); }

 private:
  Platform& streams_;
  Platform& files_;
};

}  // namespace pakupaku
