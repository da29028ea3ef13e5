// The game's integer arithmetic: 32-bit values that wrap around instead of
// overflowing, and real results cut back to such values.
#pragma once

#include <cstdint>

namespace pakupaku {

// A 32-bit addition that wraps around in two's complement, done on unsigned
// values so that it never overflows.
inline std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Truncates toward zero to 64 bits and keeps the low 32 bits, so a result of
// 2^31 or more comes back negative. No reachable state leaves the 64-bit
// range; should one ever do so (or give a NaN), the result is the low half of
// the 64-bit "integer indefinite" 0x8000000000000000, that is 0, and nothing
// is converted out of range.
inline std::int32_t truncateToInt32(double value) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (!(value >= -kTwoTo63 && value < kTwoTo63)) return 0;
  const auto wide = static_cast<std::int64_t>(value);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
}

}  // namespace pakupaku
