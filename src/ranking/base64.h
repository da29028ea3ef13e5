// Base64 (the standard alphabet, padded), as the JSON entries carry a
// record's or a page's bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pakupaku::ranking {

// The bytes `text` stands for; nothing when it is not padded base64 of the
// standard alphabet (no blanks, no line breaks).
std::optional<std::string> fromBase64(std::string_view text);

std::string toBase64(std::string_view bytes);

// The length of the base64 text of `bytes` bytes.
constexpr std::size_t base64Length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

}  // namespace pakupaku::ranking
