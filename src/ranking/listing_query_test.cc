// What a listing's query asks for, read without a server: each board, an
// earlier month's board set to a time inside that month, and each wrong
// query refused with words.
#include "ranking/listing_query.h"

#include <gtest/gtest.h>

namespace pakupaku::ranking {
namespace {

// 2026-12-13T12:00:00Z: 2026-12-01 is 20788 days after 1970-01-01
// (56 years of 365 days, 14 leap days, and 334 days from January to November).
constexpr std::int64_t kNow = 20'788LL * 86'400 + 12 * 86'400 + 12 * 3'600;

TEST(ListingQuery, AMonthBoardIsThisMonthsUnlessAnEarlierOneIsNamed) {
  struct Case {
    std::vector<Field> query;
    Board board;
    std::int32_t month;
    bool archived;
    std::int64_t now;
  };
  const Case cases[] = {
      {{}, Board::allTime, 0, false, kNow},
      {{{"board", "all"}}, Board::allTime, 0, false, kNow},
      {{{"board", "password"}}, Board::claims, 0, false, kNow},
      {{{"board", "month"}}, Board::thisMonth, 202612, false, kNow},
      {{{"board", "month"}, {"month", "2026-12"}}, Board::thisMonth, 202612, false, kNow},
      // 2026-11-01 is 30 days before 2026-12-01.
      {{{"board", "month"}, {"month", "2026-11"}},
       Board::thisMonth,
       202611,
       true,
       (20'788LL - 30) * 86'400},
      {{{"board", "month"}, {"month", "1970-01"}}, Board::thisMonth, 197001, true, 0},
  };
  for (const Case& item : cases) {
    std::string fault;
    const std::optional<Asked> asked = askedOf(item.query, kNow, fault);
    ASSERT_TRUE(asked) << fault;
    EXPECT_EQ(asked->slice.board, item.board);
    EXPECT_EQ(asked->month, item.month);
    EXPECT_EQ(asked->archived, item.archived);
    EXPECT_EQ(asked->slice.now, item.now);
  }
}

TEST(ListingQuery, AWrongQueryIsRefusedWithWords) {
  struct Case {
    std::vector<Field> query;
    const char* words;
  };
  const Case cases[] = {
      {{{"board", "year"}}, "the board \"year\" is not \"all\", \"month\" or \"password\""},
      {{{"board", "month"}, {"month", "2027-01"}}, "the month 2027-01 has not come yet"},
      {{{"board", "month"}, {"month", "2026-13"}},
       "the month \"2026-13\" is not YYYY-MM, from 1970-01"},
      {{{"board", "month"}, {"month", "1969-12"}},
       "the month \"1969-12\" is not YYYY-MM, from 1970-01"},
      {{{"month", "2026-11"}}, "a month is asked for with board=month"},
      {{{"board", "password"}, {"month", "2026-11"}}, "a month is asked for with board=month"},
      {{{"after", "13"}}, "the cursor \"13\" is not SCORE-ID"},
      {{{"before", "-1-1"}}, "the cursor \"-1-1\" is not SCORE-ID"},
      {{{"after", "13-1"}, {"before", "13-2"}},
       "a page goes after one place or before one, not both"},
  };
  for (const Case& item : cases) {
    std::string fault;
    EXPECT_FALSE(askedOf(item.query, kNow, fault));
    EXPECT_EQ(fault, item.words);
  }
}

}  // namespace
}  // namespace pakupaku::ranking
