#include "platform/console_text.h"

#include <windows.h>

namespace pakupaku {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;
constexpr unsigned kCodePage = 932;

// The first byte of a code page 932 double-byte character.
bool isLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// A byte that may follow a lead byte.
bool isTrail(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// A single byte beyond ASCII that stands for a character: the half-width
// katakana.
bool isKatakana(unsigned char byte) { return byte >= 0xA1 && byte <= 0xDF; }

bool isLineEnd(unsigned char byte) { return byte == '\r' || byte == '\n'; }

// Where converted units go: a window of the caller's output.
struct Output {
  wchar_t* at;
  std::size_t room;

  void put(wchar_t unit) {
    *at++ = unit;
    --room;
  }
  // One character of code page 932 (one or two bytes), or one replacement
  // for each byte when the table does not define it.
  void character(const char* bytes, int count) {
    wchar_t unit = 0;
    if (::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, count, &unit, 1) == 1) {
      put(unit);
      return;
    }
    for (int k = 0; k < count; ++k) put(kReplacement);
  }
};

}  // namespace

std::size_t ConsoleText::convert(std::string_view& input, std::span<wchar_t> output) {
  Output out{output.data(), output.size()};
  while (!input.empty() && out.room >= kMinimumOutput) {
    auto first = static_cast<unsigned char>(input.front());
    if (heldLead_ != 0) {
      // The last write ended in a lead byte: this byte completes it, or it
      // stands alone.
      if (isTrail(first)) {
        const char pair[2] = {static_cast<char>(heldLead_), input.front()};
        out.character(pair, 2);
        input.remove_prefix(1);
      } else {
        out.put(kReplacement);
        otherHalfDue_ = isLineEnd(first);
      }
      heldLead_ = 0;
      continue;
    }
    if (otherHalfDue_) {
      if (isLineEnd(first)) {
        out.put(static_cast<wchar_t>(first));
        input.remove_prefix(1);
        continue;
      }
      otherHalfDue_ = false;
      if (isTrail(first)) {
        out.put(kReplacement);
        input.remove_prefix(1);
        continue;
      }
    }
    if (first < 0x80) {
      out.put(static_cast<wchar_t>(first));
      input.remove_prefix(1);
    } else if (isKatakana(first)) {
      out.character(input.data(), 1);
      input.remove_prefix(1);
    } else if (!isLead(first)) {
      out.put(kReplacement);
      input.remove_prefix(1);
    } else if (input.size() == 1) {
      heldLead_ = first;
      input.remove_prefix(1);
    } else if (auto next = static_cast<unsigned char>(input[1]); isTrail(next)) {
      out.character(input.data(), 2);
      input.remove_prefix(2);
    } else {
      out.put(kReplacement);
      input.remove_prefix(1);
      otherHalfDue_ = isLineEnd(next);
    }
  }
  return output.size() - out.room;
}

}  // namespace pakupaku
