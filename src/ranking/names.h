// The names players enter under: what the ranking takes, the form it keeps a
// name in, and the words that say why it refuses one. A name must show
// something: at least one visible character, and no character that hides or
// reorders text. It is kept in Unicode's composed form (NFC), so the same
// name typed on two keyboards is one name; the pages escape it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pakupaku::ranking {

// The most characters (code points) a name may hold, counted in the form it
// is kept in.
inline constexpr int kLongestName = 16;

// A typed name checked: the name as it is kept, or the words that say what is
// wrong with it.
struct CheckedName {
  std::optional<std::string> name;  // UTF-8 in NFC
  std::string fault;                // why there is no name
};

// Takes `typed` when it is well-formed UTF-8 that, in NFC, holds 1 to 16
// characters, at least one of them visible (a letter, digit, punctuation or
// symbol), and none that is a control character, that reorders the text
// around it (the bidirectional marks, embeddings, overrides and isolates), or
// that shows nothing (spaces other than U+0020 and U+3000, format and
// ignorable characters, fillers, noncharacters). A joiner or variation
// selector is taken where it joins or varies visible characters.
CheckedName checkName(std::string_view typed);

// `typed` in the form names are kept in, for looking a name up; as it is when
// it is not UTF-8 (no kept name equals it then).
std::string keptFormOf(std::string_view typed);

}  // namespace pakupaku::ranking
