// A copy of a live SQLite ranking, taken with SQLite's online backup while
// servers go on reading and writing it: the copy holds the ranking as it
// stood at one moment (every entry committed before then, none half-made).
// The copy goes to a new file only; it is written under a temporary name
// beside it, synced, then given its name, so no half-written copy ever
// carries the name asked for.
#pragma once

#include <string>

namespace pakupaku::ranking {

// Copies the ranking in `database` to the new file `copy`. Throws
// StoreError with words when `copy` exists already, when `database` is not
// there or is not a ranking, or when the copy cannot be written (then
// nothing is left under `copy`).
void backUpRanking(const std::string& database, const std::string& copy);

}  // namespace pakupaku::ranking
