// The month and day of a time, by the civil calendar of the standard library.
#include "ranking/calendar.h"

#include <chrono>
#include <cstdio>

namespace pakupaku::ranking {
namespace {

// A time split into its UTC date and the seconds since that day's midnight.
struct Civil {
  int year;
  unsigned month;
  unsigned day;
  std::int64_t secondOfDay;
};

Civil civilOf(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds time{std::chrono::seconds{seconds}};
  // floor rounds down, so a time before 1970 falls in its own day: -1 gives 1969-12-31 with
  // secondOfDay 86399.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()), (time - day).count()};
}

}  // namespace

std::int32_t monthOf(std::int64_t seconds) {
  const Civil civil = civilOf(seconds);
  // 2026-12-13 gives 2026 * 100 + 12 = 202612.
  return civil.year * 100 + static_cast<std::int32_t>(civil.month);
}

std::string monthText(std::int32_t month) {
  char text[16];
  // Split back by division: 202612 gives year 2026 and month 12, written "2026-12".
  std::snprintf(text, sizeof text, "%04d-%02d", month / 100, month % 100);
  return text;
}

std::optional<std::int32_t> monthFromText(std::string_view text) {
  // Exactly "YYYY-MM", digits where digits go.
  if (text.size() != 7 || text[4] != '-') return std::nullopt;
  std::int32_t year = 0;
  std::int32_t month = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (at == 4) continue;
    if (text[at] < '0' || text[at] > '9') return std::nullopt;
    // Digits before the dash build the year and the two after it build the month: "2026-11" gives
    // 2026 and 11.
    std::int32_t& part = at < 4 ? year : month;
    part = part * 10 + (text[at] - '0');
  }
  if (month < 1 || month > 12) return std::nullopt;
  const std::int32_t whole = year * 100 + month;
  // Four digits already cap the year at 9999; this refuses years up to 1969.
  if (whole < kFirstMonth) return std::nullopt;
  return whole;
}

std::int32_t monthBefore(std::int32_t month) {
  // January steps back to December of the year before: 202601 gives 202512.
  return month % 100 == 1 ? (month / 100 - 1) * 100 + 12 : month - 1;
}

std::int32_t monthAfter(std::int32_t month) {
  // December steps on to January of the next year: 202612 gives 202701.
  return month % 100 == 12 ? (month / 100 + 1) * 100 + 1 : month + 1;
}

std::int64_t startOfMonth(std::int32_t month) {
  using namespace std::chrono;
  const sys_days first{year{month / 100} / std::chrono::month{static_cast<unsigned>(month % 100)} /
                       1};
  // 200003 gives 946684800 + 60 * 86400, January and the leap February being 60 days.
  return duration_cast<seconds>(first.time_since_epoch()).count();
}

std::string dayOf(std::int64_t seconds) {
  const Civil civil = civilOf(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", civil.year, civil.month, civil.day);
  return text;
}

std::string timestampOf(std::int64_t seconds) {
  const Civil civil = civilOf(seconds);
  const auto second = static_cast<long long>(civil.secondOfDay);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", civil.year, civil.month,
                civil.day, second / 3600, second / 60 % 60, second % 60);
  return text;
}

std::int64_t secondsNow() {
  using namespace std::chrono;
  // Counted in whole seconds, with the duration cast truncating any fraction.
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace pakupaku::ranking
