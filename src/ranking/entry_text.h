// How an entry's fields read on the pages and in the JSON: its proof, its
// board, its game's calendar date, the place of a cursor, and the words of an
// entry the ranking already holds or bars.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ranking/store.h"

namespace pakupaku::ranking {

// The boards as a listing's query names them: the replayed games of all time
// and of a month, and the claims.
inline constexpr std::string_view kAllBoard = "all";
inline constexpr std::string_view kMonthBoard = "month";
inline constexpr std::string_view kClaimsBoard = "password";

// "replayed" or "password only".
std::string_view proofName(Proof proof);

// The board an entry stands on as a listing's query names it: "all" (the
// replayed games, whose month board is "month") or "password" (the claims);
// nothing for an entry on no board.
std::optional<std::string_view> boardName(const Entry& entry);

// Why an entry of this proof was not kept, when the store answered that its
// game (or its claim) is there already or is barred; nothing when it was kept.
std::optional<std::string> conflictWords(const Added& added, Proof proof);

// The game's calendar date as its status box words it ("1年目 5月 3週目");
// nothing when the entry does not know it.
std::optional<std::string> gameDate(const Entry& entry);

// A cursor as it travels in an address: the score and the id, "13-42".
std::string cursorText(const Cursor& cursor);
std::optional<Cursor> cursorOf(std::string_view text);

}  // namespace pakupaku::ranking
