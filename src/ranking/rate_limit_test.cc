#include "ranking/rate_limit.h"

#include <gtest/gtest.h>

namespace pakupaku::ranking {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RateLimit, TakesNAMinuteFromEachAddressAndSaysHowLongToWait) {
  RateLimit limit(3);
  const RateLimit::Clock::time_point start{seconds(1000)};
  EXPECT_EQ(limit.admit("a", start), 0);
  EXPECT_EQ(limit.admit("a", start + seconds(10)), 0);
  EXPECT_EQ(limit.admit("a", start + seconds(20)), 0);
  // The fourth waits until the first is a minute old: 30.5 s, said as 31.
  EXPECT_EQ(limit.admit("a", start + milliseconds(29'500)), 31);
  // Another address has its own minute.
  EXPECT_EQ(limit.admit("b", start + seconds(30)), 0);
  // A refused one is not counted: once the first is a minute old, one more.
  EXPECT_EQ(limit.admit("a", start + seconds(60)), 0);
  EXPECT_EQ(limit.admit("a", start + seconds(61)), 9);
  EXPECT_EQ(limit.admit("a", start + seconds(70)), 0);
}

TEST(RateLimit, AnAddressQuietForAMinuteStartsAfresh) {
  RateLimit limit(1);
  const RateLimit::Clock::time_point start{seconds(1000)};
  EXPECT_EQ(limit.admit("a", start), 0);
  EXPECT_EQ(limit.admit("a", start + milliseconds(59'999)), 1);
  EXPECT_EQ(limit.admit("a", start + seconds(60)), 0);
  EXPECT_EQ(limit.admit("c", start + seconds(500)), 0);
  EXPECT_EQ(limit.admit("a", start + seconds(500)), 0);
}

}  // namespace
}  // namespace pakupaku::ranking
