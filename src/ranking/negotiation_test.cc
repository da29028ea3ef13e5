// What a client takes, read from its headers: gzip by Accept-Encoding's
// weights, and the entity tags If-None-Match holds.
#include "ranking/negotiation.h"

#include <gtest/gtest.h>

namespace pakupaku::ranking {
namespace {

Request with(std::vector<Field> headers) {
  Request request;
  request.method = "GET";
  request.headers = std::move(headers);
  return request;
}

TEST(Negotiation, GzipIsTakenOnlyWithAWeightAboveZero) {
  struct Case {
    std::vector<Field> headers;
    bool takes;
  };
  const Case cases[] = {
      {{}, false},
      {{{"Accept-Encoding", "gzip"}}, true},
      {{{"Accept-Encoding", "gzip, deflate, br"}}, true},
      {{{"accept-encoding", "br,GZIP"}}, true},
      {{{"Accept-Encoding", "x-gzip"}}, true},
      {{{"Accept-Encoding", "identity"}}, false},
      {{{"Accept-Encoding", ""}}, false},
      {{{"Accept-Encoding", "deflate, br"}}, false},
      {{{"Accept-Encoding", "gzip;q=0"}}, false},
      {{{"Accept-Encoding", "gzip ; q=0.000"}}, false},
      {{{"Accept-Encoding", "gzip;Q=0"}}, false},
      {{{"Accept-Encoding", "gzip;q=0.001"}}, true},
      {{{"Accept-Encoding", "gzip;q=1.0, identity;q=0.5"}}, true},
      // "*" stands for every coding not named; a coding named keeps its own
      // weight.
      {{{"Accept-Encoding", "*"}}, true},
      {{{"Accept-Encoding", "*;q=0"}}, false},
      {{{"Accept-Encoding", "gzip;q=0, *"}}, false},
      {{{"Accept-Encoding", "*;q=0, gzip;q=0.3"}}, true},
      // Weights that are not qvalues count as a refusal.
      {{{"Accept-Encoding", "gzip;q=2"}}, false},
      {{{"Accept-Encoding", "gzip;q=1.5"}}, false},
      {{{"Accept-Encoding", "gzip;q=0.0001"}}, false},
      {{{"Accept-Encoding", "gzip;q="}}, false},
      {{{"Accept-Encoding", "gzip;q=high"}}, false},
      // "gzipped" is another coding.
      {{{"Accept-Encoding", "gzipped"}}, false},
      // Several headers make one list.
      {{{"Accept-Encoding", "br"}, {"Accept-Encoding", "gzip"}}, true},
      {{{"Accept-Encoding", "gzip;q=0"}, {"Accept-Encoding", "*"}}, false},
  };
  for (const Case& item : cases) {
    const std::string value = item.headers.empty() ? "(none)" : item.headers.back().value;
    EXPECT_EQ(takesGzip(with(item.headers)), item.takes) << value;
  }
}

TEST(Negotiation, IfNoneMatchHoldsTheTagByAnyOfItsEntries) {
  const std::string tag = "\"00ff00ff00ff00ff\"";
  struct Case {
    std::string header;
    bool holds;
  };
  const Case cases[] = {
      {"\"00ff00ff00ff00ff\"", true},
      {"W/\"00ff00ff00ff00ff\"", true},
      {"\"a\", \"00ff00ff00ff00ff\"", true},
      {"\"a,b\" ,\"00ff00ff00ff00ff\"", true},
      {"*", true},
      {"\"00ff00ff00ff00fe\"", false},
      // The tag inside a longer one, or unquoted, is not it.
      {"\"x00ff00ff00ff00ff\"", false},
      {"\"00ff00ff00ff00ff-gzip\"", false},
      {"00ff00ff00ff00ff", false},
      {"", false},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(holdsTag(with({{"If-None-Match", item.header}}), tag), item.holds) << item.header;
  }
  EXPECT_FALSE(holdsTag(with({}), tag));
}

TEST(Negotiation, AnEntityTagIsTheQuotedFnvHashOfTheBytes) {
  // FNV-1a of nothing is its offset basis; of "a", worked by hand:
  // (0xcbf29ce484222325 ^ 0x61) * 0x100000001b3 mod 2^64.
  EXPECT_EQ(entityTagOf(""), "\"cbf29ce484222325\"");
  EXPECT_EQ(entityTagOf("a"), "\"af63dc4c8601ec8c\"");
}

}  // namespace
}  // namespace pakupaku::ranking
