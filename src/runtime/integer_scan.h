// Integer conversion of a value's bytes, one byte at a time, so that a value
// of any length gets its true value or its true error without being kept
// whole: a sign, decimal digits, a radix part after "#", and the one value
// whose magnitude passes 2147483647, the exact bytes "-2147483648".
#pragma once

#include <cstdint>

namespace pakupaku {

enum class NumberPart : std::uint8_t { decimal, radix, ended };

// The conversion under way; a fresh one starts each value.
struct IntegerScan {
  NumberPart part = NumberPart::decimal;
  bool started = false;  // a byte has been taken
  bool negative = false;
  std::uint64_t value = 0;  // magnitude; never beyond 36 * 4294967295 + 35
  std::uint64_t base = 10;
  // Bytes so far equal to the start of "-2147483648"; -1 once they differ.
  std::int32_t exactMatch = 0;
  // The decimal value has passed 2147483647, which only the exact bytes
  // "-2147483648" may do: any further byte makes it error 6100.
  bool overflowPending = false;
  std::int32_t error = 0;
};

// Takes the value's next byte. Ctrl+Z ends the number: bytes after it are
// ignored. The first error is kept; bytes after it change nothing.
void addIntegerByte(IntegerScan& scan, unsigned char byte);

// An integer converted from the bytes of one value: the value, or the error
// number that stops the program (0 when there is none).
struct ParsedInteger {
  std::int32_t value = 0;
  std::int32_t error = 0;
};

// The value of the bytes taken; no digit at all gives 0.
ParsedInteger finishInteger(const IntegerScan& scan);

}  // namespace pakupaku
