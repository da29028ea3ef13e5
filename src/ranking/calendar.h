// The server's own calendar: the month (UTC) a time falls in, which says
// which entries are on this month's board, and the time written as a day or
// as a whole timestamp on the pages and in the JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pakupaku::ranking {

// The month of `seconds` since 1970-01-01 UTC as year * 100 + month (202612).
std::int32_t monthOf(std::int64_t seconds);

// A month as year * 100 + month (202612), written "2026-12" and read back.
// Months run from 1970-01 to 9999-12; nothing for other text.
std::string monthText(std::int32_t month);
std::optional<std::int32_t> monthFromText(std::string_view text);

// The months just before and just after `month`.
std::int32_t monthBefore(std::int32_t month);
std::int32_t monthAfter(std::int32_t month);

// The first second of `month`, in seconds since 1970-01-01 UTC.
std::int64_t startOfMonth(std::int32_t month);

// The earliest month there is.
inline constexpr std::int32_t kFirstMonth = 197001;

// "2026-12-13"
std::string dayOf(std::int64_t seconds);

// "2026-12-13T03:22:22Z"
std::string timestampOf(std::int64_t seconds);

// The time now, in seconds since 1970-01-01 UTC.
std::int64_t secondsNow();

}  // namespace pakupaku::ranking
