// Which requests' answers are kept, and under what key: queries that ask
// for the same answer share a key, a query the route refuses has none, and
// a page of the month board ends with the month.
#include "ranking/kept_key.h"

#include <gtest/gtest.h>

#include "ranking/kept_answers.h"

namespace pakupaku::ranking {
namespace {

// 2026-12-13T12:00:00Z, and 2027-01-01T00:00:00Z when its month ends: from
// 1970-01-01, 2026-12-01 is day 20788 and 2027-01-01 is 31 days later.
constexpr std::int64_t kNow = 20'788LL * 86'400 + 12 * 86'400 + 12 * 3'600;
constexpr std::int64_t kMonthEnd = (20'788LL + 31) * 86'400;

Request get(const std::string& path, std::vector<Field> query = {}) {
  Request request;
  request.method = "GET";
  request.path = path;
  request.query = std::move(query);
  return request;
}

TEST(KeptKey, EachKeptRouteHasOneKeyForOneAnswer) {
  struct Case {
    Request request;
    std::string key;
    unsigned boards;
    std::int64_t until;
  };
  const Case cases[] = {
      {get("/~hakoniwa/index.htm"), "index.htm?board=all", drawn::kProved, 0},
      {get("/~hakoniwa/index.htm", {{"board", "all"}, {"utm", "x"}}), "index.htm?board=all",
       drawn::kProved, 0},
      {get("/~hakoniwa/index.htm", {{"board", "month"}}), "index.htm?board=month&month=2026-12",
       drawn::kProved, kMonthEnd},
      {get("/~hakoniwa/index.htm", {{"board", "month"}, {"month", "2026-12"}}),
       "index.htm?board=month&month=2026-12", drawn::kProved, kMonthEnd},
      // An earlier month links to this one: it ends with this month too.
      {get("/~hakoniwa/index.htm", {{"board", "month"}, {"month", "2026-11"}}),
       "index.htm?board=month&month=2026-11", drawn::kProved, kMonthEnd},
      {get("/~hakoniwa/index.htm", {{"board", "password"}}), "index.htm?board=password",
       drawn::kClaims, 0},
      {get("/~hakoniwa/index.htm", {{"after", "13-4"}}), "index.htm?board=all&after=13-4",
       drawn::kProved, 0},
      {get("/~hakoniwa/extra/", {{"board", "password"}, {"before", "1000-2"}}),
       "extra/?board=password&before=1000-2", drawn::kProved, 0},
      {get("/~hakoniwa/claims.htm"), "claims.htm?board=all", drawn::kClaims, 0},
      {get("/~hakoniwa/entries.json", {{"board", "password"}, {"after", "30-1"}}),
       "entries.json?board=password&after=30-1", drawn::kClaims, 0},
      {get("/~hakoniwa/search", {{"name", "ann"}}), "search?name=ann", drawn::kProved, 0},
      {get("/~hakoniwa/search"), "search?name=", drawn::kProved, 0},
      {get("/~hakoniwa/entries.json", {{"around", "ann"}}), "entries.json?around=ann",
       drawn::kProved, 0},
      {get("/~hakoniwa/entries/42.json"), "entries/42.json", drawn::kBoth, 0},
      {get("/~hakoniwa/entries/0042.json"), "entries/42.json", drawn::kBoth, 0},
      {get("/~hakoniwa/games/7"), "games/7?page=1", drawn::kProved, 0},
      {get("/~hakoniwa/games/7", {{"page", "3"}}), "games/7?page=3", drawn::kProved, 0},
  };
  for (const Case& item : cases) {
    const std::optional<KeptKey> key = keptKeyOf(item.request, kNow);
    ASSERT_TRUE(key) << item.key;
    EXPECT_EQ(key->key, item.key);
    EXPECT_EQ(key->boards, item.boards) << item.key;
    EXPECT_EQ(key->until, item.until) << item.key;
  }
  // Board pages are asked for again on each use; a game's page keeps its
  // own caching.
  EXPECT_STREQ(keptKeyOf(get("/~hakoniwa/index.htm"), kNow)->cache, "no-cache");
  EXPECT_EQ(keptKeyOf(get("/~hakoniwa/games/7"), kNow)->cache, nullptr);
}

TEST(KeptKey, WhatIsRefusedOrNeverKeptHasNoKey) {
  Request post = get("/~hakoniwa/entries");
  post.method = "POST";
  const Request cases[] = {
      post,
      get("/~hakoniwa/index.htm", {{"board", "week"}}),
      get("/~hakoniwa/index.htm", {{"board", "month"}, {"month", "2027-01"}}),
      get("/~hakoniwa/index.htm", {{"after", "1-1"}, {"before", "2-2"}}),
      get("/~hakoniwa/entries.json", {{"after", "x"}}),
      get("/~hakoniwa/entries.json", {{"around", ""}}),
      get("/~hakoniwa/entries.json", {{"around", "ann"}, {"board", "all"}}),
      get("/~hakoniwa/entries/x.json"),
      get("/~hakoniwa/games/7", {{"page", "0"}}),
      get("/~hakoniwa/games/7", {{"page", "2x"}}),
      get("/~hakoniwa/games/"),
      get("/~hakoniwa/enter.htm"),
      get("/~hakoniwa/ranking.css"),
      get("/healthz"),
      get("/index.html"),
  };
  for (const Request& request : cases) {
    EXPECT_FALSE(keptKeyOf(request, kNow)) << request.method << " " << request.path;
  }
}

}  // namespace
}  // namespace pakupaku::ranking
