// Value input: one statement reads one value from the next line of a source
// and throws the rest of that line away. Lines of blanks are passed over; a
// comma or slash first on a line is a null value that leaves the target as it
// was. A value that cannot be read ends the program with its error number.
#pragma once

#include <cstdint>

#include "runtime/input_source.h"

namespace pakupaku {

struct Runtime;

// Reads one integer into `target`. Ends the program on any error.
void readInteger(Runtime& runtime, InputSource& source, std::int32_t& target);

// Reads one text value into the `width` bytes of `target`: the value's first
// `width` bytes, then blanks. Ends the program on any error.
void readText(Runtime& runtime, InputSource& source, char* target, std::int32_t width);

}  // namespace pakupaku
