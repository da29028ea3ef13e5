// A platform whose file-system calls fail on purpose, over any other platform:
// the first `failAfter` calls reach the platform underneath, then every one
// fails with `cause` (or only that one, with `once`). It lets one sweep make a
// whole game fail at each of its calls in turn, on the in-memory platform and
// on a real one alike.
#pragma once

#include <optional>

#include "platform/platform_wrapper.h"

namespace pakupaku {

class FailingPlatform final : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;

  // Calls that succeed before the failures begin; none: nothing fails.
  std::optional<int> failAfter;
  Failure cause = Failure::other;
  bool once = false;  // only one call fails; the next ones work again

  // Whether a call has failed on purpose.
  bool failed() const { return failed_; }

  // The calls counted: those that open, read, write, cut or close a file and
  // those that begin or commit a replacement. A call made to fail does
  // nothing, except a close, which lets the file go all the same, as a
  // system's close does when it reports a failure.
  Opened openFile(std::string_view name, FileAccess access, OpenMode mode) override {
    if (fails()) return {{}, cause};
    return PlatformWrapper::openFile(name, access, mode);
  }
  Transfer readFile(FileHandle file, char* into, std::int32_t count) override {
    if (fails()) return {-1, cause};
    return PlatformWrapper::readFile(file, into, count);
  }
  Transfer writeFile(FileHandle file, const char* bytes, std::int32_t count) override {
    if (fails()) return {0, cause};
    return PlatformWrapper::writeFile(file, bytes, count);
  }
  Failure truncateFile(FileHandle file, std::int64_t length) override {
    if (fails()) return cause;
    return PlatformWrapper::truncateFile(file, length);
  }
  Failure closeFile(FileHandle file) override {
    Failure closed = PlatformWrapper::closeFile(file);
    return fails() ? cause : closed;
  }
  Failure beginReplacement(std::string_view target, Replacement& replacement) override {
    if (fails()) return cause;
    return PlatformWrapper::beginReplacement(target, replacement);
  }
  Failure commitReplacement(Replacement& replacement) override {
    if (fails()) return cause;
    return PlatformWrapper::commitReplacement(replacement);
  }

 private:
  // Counts one call; true when it must fail.
  bool fails() {
    if (!failAfter) return false;
    if (*failAfter > 0) {
      --*failAfter;
      return false;
    }
    if (once) failAfter.reset();
    failed_ = true;
    return true;
  }

  bool failed_ = false;
};

}  // namespace pakupaku
