// The JSON the ranking writes, byte for byte: an entry's members in the
// order of their names, text escaped where JSON needs it (and text that is
// not UTF-8 written with replacement characters), and the empty listings.
#include "ranking/json.h"

#include <gtest/gtest.h>

namespace pakupaku::ranking {
namespace {

Entry entryNamed(std::string name) {
  Entry entry;
  entry.id = 7;
  entry.rank = 2;
  entry.name = std::move(name);
  entry.score = 13;
  entry.year = 1, entry.month = 5, entry.week = 3;
  entry.password = "KN848880";
  entry.proof = Proof::replayed;
  entry.entered = 0;
  return entry;
}

TEST(Json, AnEntryIsWrittenMemberByMemberInTheOrderOfTheirNames) {
  const std::string rest =
      R"(,"password":"KN848880","proof":"replayed","rank":2,"score":13})";
  const std::string head =
      R"({"board":"all","date":"1年目 5月 3週目","entered":"1970-01-01T00:00:00Z","id":7,"name":)";
  struct Case {
    std::string name;
    std::string written;
  };
  const Case cases[] = {
      {"ann", R"("ann")"},
      {"箱庭", R"("箱庭")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"tab\there\n", R"("tab\there\n")"},
      {std::string("x\x01y", 3), R"("x\u0001y")"},
      // A byte that is not UTF-8 becomes U+FFFD.
      {"a\xff", "\"a\xef\xbf\xbd\""},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(entryJson(entryNamed(item.name)), head + item.written + rest) << item.name;
  }
}

TEST(Json, AClaimHasNoDateAndAFoundReplayedEntryCarriesItsRecord) {
  Entry claim = entryNamed("c");
  claim.proof = Proof::passwordOnly;
  claim.year = 0;
  EXPECT_EQ(foundEntryJson(claim),
            R"({"board":"password","date":null,"entered":"1970-01-01T00:00:00Z","id":7,)"
            R"("name":"c","password":"KN848880","proof":"password only","rank":2,"score":13})");
  Entry replayed = entryNamed("r");
  replayed.record = "abc";  // YWJj in base64
  EXPECT_NE(foundEntryJson(replayed).find(R"("rank":2,"record":"YWJj","score":13})"),
            std::string::npos);
}

TEST(Json, ListingsSearchesAndErrorsWithTheirCursorsAndNulls) {
  EXPECT_EQ(listingJson({}, std::nullopt, std::nullopt),
            R"({"entries":[],"next":null,"previous":null})");
  const std::string one = entryJson(entryNamed("ann"));
  EXPECT_EQ(listingJson({entryNamed("ann"), entryNamed("ann")}, Cursor{13, 7}, Cursor{5, 9}),
            R"({"entries":[)" + one + "," + one + R"(],"next":"5-9","previous":"13-7"})");
  EXPECT_EQ(aroundJson("bob", {entryNamed("ann")}),
            R"({"best":null,"entries":[)" + one + R"(],"name":"bob"})");
  EXPECT_EQ(aroundJson("ann", {entryNamed("ann")}),
            R"({"best":7,"entries":[)" + one + R"(],"name":"ann"})");
  EXPECT_EQ(errorJson("no \"x\""), R"({"error":"no \"x\""})");
  const Entry named = entryNamed("ann");
  EXPECT_EQ(errorJson("taken", &named), R"({"entry":)" + one + R"(,"error":"taken"})");
}

}  // namespace
}  // namespace pakupaku::ranking
