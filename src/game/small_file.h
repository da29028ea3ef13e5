// A small file read whole through the platform, for the requests that are
// given a file's name (the page a check reads, the record a replay reads),
// and the words that say why a file could not be used. The file is only read;
// one larger than the limit is told apart, not read on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace pakupaku {

struct SmallFile {
  // The file's bytes, or when it is too large its first bytes, one more
  // than the limit; empty when it cannot be read.
  std::string bytes;
  const char* fault = nullptr;  // why it cannot be read; null when it was read
  bool tooLarge = false;        // it holds more bytes than the limit
};

// Reads the file `name` (in UTF-8, as the platform takes it), at most
// `largest` bytes of it.
SmallFile readSmallFile(Platform& platform, std::string_view name, std::int32_t largest);

// Why the system refused a file, in a few words: "no such file", ...
const char* failureReason(Failure failure);

}  // namespace pakupaku
