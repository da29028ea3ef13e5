// Four characters of six bits each make three bytes; "=" pads the last group.
#include "ranking/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace pakupaku::ranking {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each byte's six-bit value in the alphabet, or -1 for any byte outside it ('=' included), built
// at compile time so a lookup needs no search.
constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}();

}  // namespace

std::optional<std::string> fromBase64(std::string_view text) {
  // Only whole groups of four are read, so the empty text gives the empty byte string.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    std::uint32_t group = 0;
    int padding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char character = text[at + i];
      // A '=' counts as padding only in the last group and only in its third or fourth place; the
      // shift keeps the group's 24-bit layout, so "Zg==" (Z=25, g=32) gives 0x660000 and its one
      // byte 0x66, "f".
      if (character == '=' && last && i >= 2) {
        ++padding;
        group <<= 6;
        continue;
      }
      const std::int8_t value = kValues[static_cast<unsigned char>(character)];
      // A character after padding has begun, as in "Zg=A", is refused here.
      if (value < 0 || padding > 0) return std::nullopt;
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    // The bits the padding leaves over must be zero: one text per byte string.
    if ((padding == 1 && (group & 0xffu) != 0) || (padding == 2 && (group & 0xffffu) != 0)) {
      // "Zh==" leaves 0x1000 in the low 16 bits (h=33), so it is refused rather than read as "f".
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(group >> 16));
    if (padding < 2) bytes.push_back(static_cast<char>((group >> 8) & 0xffu));
    if (padding < 1) bytes.push_back(static_cast<char>(group & 0xffu));
  }
  return bytes;
}

std::string toBase64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    // The last group may hold one or two bytes; the bytes past it are read as zero.
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      group <<= 8;
      if (i < count) group |= static_cast<unsigned char>(bytes[at + i]);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // Each group of `count` bytes needs count + 1 characters, and '=' fills the rest: the one
      // byte "f" gives "Zg==".
      text.push_back(i <= count ? kAlphabet[(group >> (18 - 6 * i)) & 0x3fu] : '=');
    }
  }
  return text;
}

}  // namespace pakupaku::ranking
