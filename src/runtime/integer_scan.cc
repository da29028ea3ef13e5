// Integer conversion of a value's bytes: a sign, decimal digits and a radix
// part, checked against the 32-bit range one byte at a time.
#include "runtime/integer_scan.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/errors.h"
#include "runtime/input_source.h"

namespace pakupaku {
namespace {

constexpr std::uint64_t kLargestInteger = 2147483647;
constexpr std::uint64_t kLargestPattern = 4294967295;
constexpr std::string_view kSmallestInteger = "-2147483648";

// The worth of a digit in bases up to 36; 36 for a byte that is no digit.
std::uint64_t digitWorth(unsigned char byte) {
  auto worth = static_cast<std::uint64_t>(byte);
  if (byte >= '0' && byte <= '9') return worth - '0';
  if (byte >= 'A' && byte <= 'Z') return worth - 'A' + 10;
  if (byte >= 'a' && byte <= 'z') return worth - 'a' + 10;
  return 36;
}

}  // namespace

void addIntegerByte(IntegerScan& scan, unsigned char byte) {
  if (scan.error != 0 || scan.part == NumberPart::ended) return;
  bool first = !scan.started;
  scan.started = true;
  if (scan.exactMatch >= 0) {
    auto at = static_cast<std::size_t>(scan.exactMatch);
    bool same =
        at < kSmallestInteger.size() && byte == static_cast<unsigned char>(kSmallestInteger[at]);
    scan.exactMatch = same ? scan.exactMatch + 1 : -1;
  }
  if (scan.overflowPending) {
    scan.error = errors::kIntegerOverflow;
    return;
  }
  if (byte == kCtrlZ) {
    scan.part = NumberPart::ended;
    return;
  }
  if (first && (byte == '+' || byte == '-')) {
    scan.negative = byte == '-';
    return;
  }
  if (scan.part == NumberPart::decimal) {
    if (byte >= '0' && byte <= '9') {
      scan.value = scan.value * 10 + digitWorth(byte);
      if (scan.value > kLargestInteger) {
        if (scan.exactMatch >= 0) {
          scan.overflowPending = true;
        } else {
          scan.error = errors::kIntegerOverflow;
        }
      }
      return;
    }
    if (byte == '#') {
      scan.base = scan.value == 0 ? 16 : scan.value;
      if (scan.base < 2 || scan.base > 36) {
        scan.error = errors::kInvalidRadix;
        return;
      }
      scan.value = 0;
      scan.part = NumberPart::radix;
      return;
    }
    scan.error = errors::kInvalidInteger;
    return;
  }
  if (byte == '#') {
    scan.error = errors::kSecondRadixSign;
    return;
  }
  std::uint64_t digit = digitWorth(byte);
  if (digit >= scan.base) {
    scan.error = errors::kInvalidInteger;
    return;
  }
  scan.value = scan.value * scan.base + digit;
  if (scan.value > (scan.base == 10 ? kLargestInteger : kLargestPattern)) {
    scan.error = errors::kIntegerOverflow;
  }
}

ParsedInteger finishInteger(const IntegerScan& scan) {
  if (scan.error != 0) return {0, scan.error};
  if (scan.overflowPending) {
    // Only the exact bytes "-2147483648" get here without a further byte.
    if (scan.exactMatch == static_cast<std::int32_t>(kSmallestInteger.size())) {
      return {-2147483647 - 1, 0};
    }
    return {0, errors::kIntegerOverflow};
  }
  // A 32-bit pattern, negated in two's complement when the sign was "-".
  auto pattern = static_cast<std::uint32_t>(scan.value);
  if (scan.negative) pattern = 0u - pattern;
  return {static_cast<std::int32_t>(pattern), 0};
}

}  // namespace pakupaku
