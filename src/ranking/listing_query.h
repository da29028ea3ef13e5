// What a listing's query asks for (its board, its month, its place), and
// one page of a board from there: a page more than asked for is read in the
// direction of travel, which says whether entries stand beyond it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ranking/request.h"
#include "ranking/store.h"

namespace pakupaku::ranking {

// The slice of a board a query asks for and, for the month board, its month:
// the month of `now` unless an earlier one is named.
struct Asked {
  Slice slice;
  std::int32_t month = 0;  // year * 100 + month; 0 for another board
  bool archived = false;   // a month before the month of `now`
};

// The query's board (all, month or password), month (YYYY-MM, with the
// month board only, not after the month of `now`) and cursor (after or
// before, not both). Nothing, with `fault` set to words, when it is wrong.
std::optional<Asked> askedOf(const std::vector<Field>& query, std::int64_t now, std::string& fault);

// One page of a slice, with the cursors of the pages above and below it
// when entries stand there.
struct Page {
  std::vector<Entry> entries;
  std::optional<Cursor> previous;
  std::optional<Cursor> next;
};
Page pageOf(Store& store, Slice slice);

}  // namespace pakupaku::ranking
