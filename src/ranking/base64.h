// Base64 (the standard alphabet, padded), as the JSON entries carry a
// record's or a page's bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pakupaku::ranking {

// The bytes `text` stands for; nothing when it is not padded base64 of the
// standard alphabet (no blanks, no line breaks).
std::optional<std::string> fromBase64(std::string_view text);

std::string toBase64(std::string_view bytes);

}  // namespace pakupaku::ranking
