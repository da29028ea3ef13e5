#include "platform/shift_jis_cuts.h"

#include <cstddef>

namespace pakupaku {
namespace {

// A byte that may follow a lead byte.
bool isTrail(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// A byte that is a character by itself: ASCII and the half-width katakana.
bool isSingle(unsigned char byte) { return byte < 0x80 || (byte >= 0xA1 && byte <= 0xDF); }

bool isLineEnd(unsigned char byte) { return byte == '\r' || byte == '\n'; }

unsigned char byteAt(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

}  // namespace

ShiftJisCuts::Piece ShiftJisCuts::next(std::string_view& input) {
  const unsigned char first = byteAt(input, 0);
  if (heldLead_ != 0) {
    // The last write ended in a lead byte: this byte completes it, or it
    // stands alone.
    const unsigned char lead = heldLead_;
    heldLead_ = 0;
    if (isTrail(first)) {
      joined_[0] = static_cast<char>(lead);
      joined_[1] = input.front();
      input.remove_prefix(1);
      return {Kind::joined, {joined_, 2}};
    }
    otherHalfDue_ = isLineEnd(first);
    return {Kind::lone, {}};
  }
  if (otherHalfDue_) {
    if (isLineEnd(first)) {
      std::size_t lineEnds = 1;
      while (lineEnds < input.size() && isLineEnd(byteAt(input, lineEnds))) ++lineEnds;
      return {Kind::characters, input.substr(0, lineEnds)};
    }
    otherHalfDue_ = false;
    if (isTrail(first)) {
      input.remove_prefix(1);
      return {Kind::lone, {}};
    }
  }

  std::size_t length = 0;
  while (length < input.size()) {
    const unsigned char byte = byteAt(input, length);
    if (isSingle(byte)) {
      length += 1;
    } else if (isShiftJisLead(byte) && length + 1 < input.size() &&
               isTrail(byteAt(input, length + 1))) {
      length += 2;
    } else {
      break;
    }
  }
  if (length > 0) return {Kind::characters, input.substr(0, length)};

  // The front byte starts no whole character.
  input.remove_prefix(1);
  if (isShiftJisLead(first)) {
    if (input.empty()) {
      heldLead_ = first;
      return {Kind::held, {}};
    }
    otherHalfDue_ = isLineEnd(byteAt(input, 0));
  }
  return {Kind::lone, {}};
}

}  // namespace pakupaku
