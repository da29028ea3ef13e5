// The server's own calendar: the month (UTC) a time falls in, which says
// which entries are on this month's board, and the time written as a day or
// as a whole timestamp on the pages and in the JSON.
#pragma once

#include <cstdint>
#include <string>

namespace pakupaku::ranking {

// The month of `seconds` since 1970-01-01 UTC as year * 100 + month (202612).
std::int32_t monthOf(std::int64_t seconds);

// "2026-12-13"
std::string dayOf(std::int64_t seconds);

// "2026-12-13T03:22:22Z"
std::string timestampOf(std::int64_t seconds);

// The time now, in seconds since 1970-01-01 UTC.
std::int64_t secondsNow();

}  // namespace pakupaku::ranking
