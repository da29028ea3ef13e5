// The name check: UTF-8 decoded by its own rules (no overlong form, no
// surrogate, nothing above U+10FFFF), then each character looked at.
#include "ranking/names.h"

#include <cstdint>

namespace pakupaku::ranking {
namespace {

// The next character of `text` from `at`, moving `at` past it; nothing when
// the bytes there are not well-formed UTF-8.
std::optional<char32_t> nextCharacter(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  int length = 0;
  char32_t value = 0;
  char32_t lowest = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, value = lead & 0x1fu, lowest = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, value = lead & 0x0fu, lowest = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, value = lead & 0x07u, lowest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at < static_cast<std::size_t>(length)) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    const auto trail = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
    if ((trail & 0xc0u) != 0x80u) return std::nullopt;
    value = (value << 6) | (trail & 0x3fu);
  }
  if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
    return std::nullopt;
  }
  at += static_cast<std::size_t>(length);
  return value;
}

bool isControl(char32_t character) {
  return character < 0x20 || (character >= 0x7f && character <= 0x9f) || character == 0x2028 ||
         character == 0x2029;
}

bool reordersText(char32_t character) {
  return (character >= 0x202a && character <= 0x202e) ||
         (character >= 0x2066 && character <= 0x2069);
}

}  // namespace

std::optional<std::string> nameFault(std::string_view name) {
  if (name.empty()) return "the name is empty";
  int count = 0;
  for (std::size_t at = 0; at < name.size();) {
    const std::optional<char32_t> character = nextCharacter(name, at);
    if (!character) return "the name is not UTF-8 text";
    if (isControl(*character)) return "the name holds a control character";
    if (reordersText(*character)) {
      return "the name holds a character that reorders the text around it";
    }
    ++count;
  }
  if (count > kLongestName) {
    return "the name is longer than " + std::to_string(kLongestName) + " characters";
  }
  return std::nullopt;
}

}  // namespace pakupaku::ranking
