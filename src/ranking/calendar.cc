// The month and day of a time, by the civil calendar of the standard library.
#include "ranking/calendar.h"

#include <chrono>
#include <cstdio>

namespace pakupaku::ranking {
namespace {

struct Civil {
  int year;
  unsigned month;
  unsigned day;
  std::int64_t secondOfDay;
};

Civil civilOf(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds time{std::chrono::seconds{seconds}};
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()), (time - day).count()};
}

}  // namespace

std::int32_t monthOf(std::int64_t seconds) {
  const Civil civil = civilOf(seconds);
  return civil.year * 100 + static_cast<std::int32_t>(civil.month);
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
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace pakupaku::ranking
