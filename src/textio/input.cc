/*
 * Defines the value input entry points: readInteger and readText work on an Io and an InputSource,
 * and parseInteger turns a byte span into a ParsedInteger.
 */
#include "textio/input.h"

#include "textio/io.h"

namespace pakupaku {

void readInteger(Io& io, InputSource& source, std::int32_t& target) {
  (void)io;
  (void)source;
  (void)target;
}

void readText(Io& io, InputSource& source, char* target, std::int32_t width) {
  (void)io;
  (void)source;
  (void)target;
  (void)width;
}

ParsedInteger parseInteger(const char* bytes, std::int32_t length) {
  (void)bytes;
  (void)length;
  return {};
}

}  // namespace pakupaku
