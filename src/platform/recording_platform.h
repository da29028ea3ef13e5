// A platform that keeps a copy of standard input: it hands every call to the
// platform underneath and, after each read of standard input, writes the
// bytes read to an open file through that platform's own file calls, at once,
// so that a run cut short still leaves all it read.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform_wrapper.h"

namespace pakupaku {

class RecordingPlatform : public PlatformWrapper {
 public:
  // `copy` is a file open for writing on `target`, positioned where the
  // bytes read go. Should a write to it fail, `failureLine` (with its line
  // end) is written to standard error once, and nothing more is copied.
  RecordingPlatform(Platform& target, FileHandle copy, std::string failureLine);

  Transfer readStandardInput(char* into, std::int32_t capacity) override;

 private:
  // Writes all of the bytes to the copy; false when a write fails.
  bool copyBytes(const char* bytes, std::int32_t count);

  Platform& target_;
  FileHandle copy_;
  std::string failureLine_;
  bool failed_ = false;
};

}  // namespace pakupaku
