// The server's months: read from their text, stepped across a year's end,
// and started at their first second.
#include "ranking/calendar.h"

#include <gtest/gtest.h>

namespace pakupaku::ranking {
namespace {

TEST(CalendarTest, AMonthIsReadOnlyAsYearDashMonth) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> month;
  };
  const Case cases[] = {
      {"2026-11", 202611},       {"1970-01", 197001},           {"9999-12", 999912},
      {"1969-12", std::nullopt}, {"2026-00", std::nullopt},     {"2026-13", std::nullopt},
      {"2026-1", std::nullopt},  {"2026-011", std::nullopt},    {"2026/11", std::nullopt},
      {"+026-11", std::nullopt}, {"２０２６-11", std::nullopt}, {"", std::nullopt},
      {"2026-1a", std::nullopt},
  };
  for (const Case& item : cases) EXPECT_EQ(monthFromText(item.text), item.month) << item.text;
  EXPECT_EQ(monthText(202611), "2026-11");
  EXPECT_EQ(monthText(197001), "1970-01");
}

TEST(CalendarTest, MonthsStepAcrossTheYearsEnd) {
  EXPECT_EQ(monthBefore(202601), 202512);
  EXPECT_EQ(monthBefore(202612), 202611);
  EXPECT_EQ(monthAfter(202612), 202701);
  EXPECT_EQ(monthAfter(202611), 202612);
}

TEST(CalendarTest, AMonthStartsAtItsFirstSecond) {
  EXPECT_EQ(startOfMonth(197001), 0);
  // 2000-01-01 is 946684800; January and the leap February add 60 days.
  EXPECT_EQ(startOfMonth(200003), 946684800 + 60 * 86400);
  for (const std::int32_t month : {197002, 200002, 202612, 202701}) {
    EXPECT_EQ(monthOf(startOfMonth(month)), month);
    EXPECT_EQ(monthOf(startOfMonth(month) - 1), monthBefore(month));
  }
}

}  // namespace
}  // namespace pakupaku::ranking
