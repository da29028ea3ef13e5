// The names players enter under: what the ranking takes, and the words that
// say why it refuses one. A name is kept as typed; the pages escape it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pakupaku::ranking {

// The most characters (code points) a name may hold.
inline constexpr int kLongestName = 16;

// Nothing when `name` can be entered: 1 to 16 characters of well-formed
// UTF-8 with no control character and no character that reorders text
// around it (the bidirectional embeddings, overrides and isolates).
// Otherwise the words that say what is wrong.
std::optional<std::string> nameFault(std::string_view name);

}  // namespace pakupaku::ranking
