// Which of the ranking's answers are kept (kept_answers.h), and under what
// key: a board's page in HTML or JSON, the search by name (its page and its
// JSON), an entry's JSON and a game's page, each under its route and its
// query as the route reads it, so that two queries asking for the same
// answer share a key. A query the route refuses has none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ranking/request.h"

namespace pakupaku::ranking {

// A board's page is kept by no browser past a change: each use asks again,
// with its ETag.
inline constexpr const char* kBoardPageCache = "no-cache";

struct KeptKey {
  std::string key;
  unsigned boards = 0;     // drawn:: the boards the answer is drawn from
  std::int64_t until = 0;  // seconds since 1970 when it ends (its month's end); 0: none
  // The Cache-Control the kept answer is sent with; nothing: the route's own.
  const char* cache = kBoardPageCache;
};

// The key of the answer to `request` at `now` (seconds since 1970), when
// its answer is one that is kept.
std::optional<KeptKey> keptKeyOf(const Request& request, std::int64_t now);

// An entry's number in an address: 1 to 18 digits, which a long long always
// holds.
std::optional<std::int64_t> entryNumberOf(std::string_view digits);

// The page of a game an address asks for: its query's "page", 1 without
// one; nothing when it is not a whole number from 1.
std::optional<std::size_t> gamePageOf(const Request& request);

}  // namespace pakupaku::ranking
