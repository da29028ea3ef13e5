// A platform that hands every call to another one. A test derives from it and
// overrides the few calls it wants to change (to make them fail, or to send
// them elsewhere), and the rest reach the platform underneath unchanged.
#pragma once

#include "platform/platform.h"

namespace pakupaku {

class PlatformWrapper : public Platform {
 public:
  // Holds only a reference, so the platform underneath is not owned by the wrapper and must
  // outlive it.
  explicit PlatformWrapper(Platform& target) : target_(target) {}

  // Each forward passes its arguments through and returns the target's result unchanged, so an
  // override that calls the base version here gets exactly what the target would give.
  Transfer readStandardInput(char* into, std::int32_t capacity) override {
    return target_.readStandardInput(into, capacity);
  }
  Transfer writeStandard(StandardStream stream, const char* bytes, std::int32_t count) override {
    return target_.writeStandard(stream, bytes, count);
  }
  bool isTerminal(StandardStream stream) override { return target_.isTerminal(stream); }
  bool isCharacterDevice(StandardStream stream) override {
    return target_.isCharacterDevice(stream);
  }

  bool fileExists(std::string_view name) override { return target_.fileExists(name); }
  std::optional<FileIdentity> fileIdentity(std::string_view name) override {
    return target_.fileIdentity(name);
  }
  Opened openFile(std::string_view name, FileAccess access, OpenMode mode) override {
    return target_.openFile(name, access, mode);
  }
  Transfer readFile(FileHandle file, char* into, std::int32_t count) override {
    return target_.readFile(file, into, count);
  }
  Transfer writeFile(FileHandle file, const char* bytes, std::int32_t count) override {
    return target_.writeFile(file, bytes, count);
  }
  Failure truncateFile(FileHandle file, std::int64_t length) override {
    return target_.truncateFile(file, length);
  }
  Failure closeFile(FileHandle file) override { return target_.closeFile(file); }
  bool isRegularFile(std::string_view name) override { return target_.isRegularFile(name); }
  // Here `target` is the name of the file being replaced, not the platform underneath, which is
  // `target_`.
  Failure beginReplacement(std::string_view target, Replacement& replacement) override {
    return target_.beginReplacement(target, replacement);
  }
  Failure commitReplacement(Replacement& replacement) override {
    return target_.commitReplacement(replacement);
  }
  void abandonReplacement(Replacement& replacement) override {
    target_.abandonReplacement(replacement);
  }
  void removeFile(std::string_view name) override { target_.removeFile(name); }

  void pause(std::int32_t milliseconds) override { target_.pause(milliseconds); }

 protected:
  // A derived class cannot call a protected member through a reference to its base, so ending the
  // process goes through the target's public exitProcess instead of its endProcess.
  void endProcess(int status) override { target_.exitProcess(status); }

 private:
  Platform& target_;
};

}  // namespace pakupaku
