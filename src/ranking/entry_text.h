// How an entry's fields read on the pages and in the JSON: its proof, its
// game's calendar date, the place of a cursor.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ranking/store.h"

namespace pakupaku::ranking {

// "replayed" or "password only".
std::string_view proofName(Proof proof);

// The game's calendar date as its status box words it ("1年目 5月 3週目");
// nothing when the entry does not know it.
std::optional<std::string> gameDate(const Entry& entry);

// A cursor as it travels in an address: the score and the id, "13-42".
std::string cursorText(const Cursor& cursor);
std::optional<Cursor> cursorOf(std::string_view text);

}  // namespace pakupaku::ranking
