/*
 * Hands each read of standard input to the wrapped platform and copies the bytes read to the copy
 * file. The first failed copy writes the failure line to standard error once and ends copying for
 * the run.
 */
#include "platform/recording_platform.h"

#include <utility>

namespace pakupaku {

RecordingPlatform::RecordingPlatform(Platform& target, FileHandle copy, std::string failureLine)
    : PlatformWrapper(target), target_(target), copy_(copy), failureLine_(std::move(failureLine)) {}

Transfer RecordingPlatform::readStandardInput(char* into, std::int32_t capacity) {
  const Transfer read = target_.readStandardInput(into, capacity);
  if (read.count > 0 && !failed_ && !copyBytes(into, read.count)) {
    failed_ = true;
    target_.writeStandard(StandardStream::error, failureLine_.data(),
                          static_cast<std::int32_t>(failureLine_.size()));
  }
  return read;
}

bool RecordingPlatform::copyBytes(const char* bytes, std::int32_t count) {
  while (count > 0) {
    const Transfer written = target_.writeFile(copy_, bytes, count);
    // A write that moves nothing without reporting a failure also ends the copy, since the loop
    // would otherwise never finish.
    if (written.failure != Failure::none || written.count <= 0) return false;
    bytes += written.count;
    count -= written.count;
  }
  return true;
}

}  // namespace pakupaku
