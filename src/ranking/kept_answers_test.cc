// The kept answers without a server: an answer stands while the epochs of
// the boards it was drawn from stay as they were and its end has not come;
// the budget holds however many distinct answers are kept; each is sent
// gzip-compressed to a client that takes gzip, plain to one that does not,
// and 304 to one that holds its tag.
#include "ranking/kept_answers.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "ranking/negotiation.h"

namespace pakupaku::ranking {
namespace {

std::shared_ptr<const std::string> bytesOf(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// A page that compresses well: the same row many times.
std::string longPage() {
  std::string page = "<table>";
  for (int row = 0; row < 200; ++row) page += "<tr><td>a name</td><td>13</td></tr>";
  return page + "</table>";
}

std::shared_ptr<const KeptAnswer> answerOf(std::string text, Epochs epochs = {},
                                           unsigned boards = drawn::kProved,
                                           std::int64_t until = 0) {
  return keptAnswerOf(bytesOf(std::move(text)), {{"Content-Type", "text/html"}}, epochs, boards,
                      until);
}

Request asking(std::vector<Field> headers = {}) {
  Request request;
  request.method = "GET";
  request.headers = std::move(headers);
  return request;
}

// `bytes` inflated from gzip's format.
std::string gunzipped(const std::string& bytes) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  std::string out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

std::string headerOr(const Response& response, std::string_view name) {
  return std::string(headerOf(response, name).value_or("(none)"));
}

TEST(KeptAnswers, AnAnswerStandsWhileItsOwnBoardsStayAsTheyWere) {
  const Epochs made{3, 7};
  struct Case {
    unsigned boards;
    Epochs now;
    std::int64_t until;
    std::int64_t at;
    bool stands;
  };
  const Case cases[] = {
      {drawn::kProved, {3, 7}, 0, 100, true},
      {drawn::kProved, {4, 7}, 0, 100, false},
      {drawn::kProved, {3, 8}, 0, 100, true},  // the claims are not its board
      {drawn::kClaims, {4, 7}, 0, 100, true},
      {drawn::kClaims, {3, 8}, 0, 100, false},
      {drawn::kBoth, {3, 8}, 0, 100, false},
      {drawn::kBoth, {4, 7}, 0, 100, false},
      {drawn::kBoth, {3, 7}, 0, 100, true},
      // A month's page ends with its month.
      {drawn::kProved, {3, 7}, 200, 199, true},
      {drawn::kProved, {3, 7}, 200, 200, false},
  };
  for (const Case& item : cases) {
    const auto answer = answerOf("page", made, item.boards, item.until);
    EXPECT_EQ(stands(*answer, item.now, item.at), item.stands)
        << "boards " << item.boards << ", epochs " << item.now.proved << "/" << item.now.claims
        << ", at " << item.at;
  }
}

TEST(KeptAnswers, AStaleAnswerIsLetGoAndCountedAMiss) {
  KeptAnswers kept;
  kept.keep("index.htm?board=all", answerOf("page", {1, 0}));
  EXPECT_NE(kept.find("index.htm?board=all", {1, 0}, 0), nullptr);
  EXPECT_EQ(kept.find("index.htm?board=all", {2, 0}, 0), nullptr);
  // Gone, not only hidden: the board going back cannot bring it back.
  EXPECT_EQ(kept.find("index.htm?board=all", {1, 0}, 0), nullptr);
  EXPECT_EQ(kept.find("claims.htm?board=password", {1, 0}, 0), nullptr);
  kept.missed();
  const KeptAnswers::Counts counts = kept.counts();
  EXPECT_EQ(counts.hits, 1u);
  EXPECT_EQ(counts.misses, 4u);
  EXPECT_EQ(counts.answers, 0u);
  EXPECT_EQ(counts.bytes, 0u);
}

TEST(KeptAnswers, EndlessDistinctCursorsStayWithinTheBudgetTheLeastRecentGoingFirst) {
  const std::size_t one = answerOf(longPage())->bytes + std::string("entries.json?after=0-0").size();
  constexpr std::size_t kRoom = 10;
  KeptAnswers kept(one * kRoom + one / 2);
  auto keyOf = [](int n) { return "entries.json?after=" + std::to_string(n) + "-0"; };
  kept.keep(keyOf(0), answerOf(longPage()));
  for (int n = 1; n < 10'000; ++n) {
    kept.keep(keyOf(n), answerOf(longPage()));
    // The first one, asked for again and again, stays.
    if (n % 5 == 0) {
      ASSERT_NE(kept.find(keyOf(0), {}, 0), nullptr) << n;
    }
    ASSERT_LE(kept.counts().bytes, one * kRoom + one / 2) << n;
  }
  EXPECT_EQ(kept.counts().answers, kRoom);
  EXPECT_NE(kept.find(keyOf(9'999), {}, 0), nullptr);
  EXPECT_EQ(kept.find(keyOf(9'988), {}, 0), nullptr);
  // One answer larger than the whole budget is not kept, and pushes out
  // nothing.
  kept.keep("huge", answerOf(std::string(one * kRoom * 2, 'x')));
  EXPECT_EQ(kept.find("huge", {}, 0), nullptr);
  EXPECT_EQ(kept.counts().answers, kRoom);
}

TEST(KeptAnswers, AKeyKeptAgainTakesThePlaceOfTheAnswerBefore) {
  KeptAnswers kept;
  kept.keep("search?name=a", answerOf("before"));
  kept.keep("search?name=a", answerOf("after"));
  EXPECT_EQ(*kept.find("search?name=a", {}, 0)->plain.bytes, "after");
  EXPECT_EQ(kept.counts().answers, 1u);
  EXPECT_EQ(kept.counts().bytes, answerOf("after")->bytes + std::string("search?name=a").size());
}

TEST(KeptAnswers, GzipGoesToAClientThatTakesItAndPlainBytesToTheOthers) {
  const std::string page = longPage();
  const auto answer = answerOf(page);
  ASSERT_TRUE(answer->gzip);
  EXPECT_LT(answer->gzip->bytes->size(), page.size());
  EXPECT_EQ(gunzipped(*answer->gzip->bytes), page);
  EXPECT_EQ(answer->plain.tag, entityTagOf(page));
  EXPECT_NE(answer->gzip->tag, answer->plain.tag);

  const Response zipped = responseOf(*answer, asking({{"Accept-Encoding", "gzip, br"}}));
  EXPECT_EQ(zipped.status, 200);
  ASSERT_TRUE(zipped.kept);
  EXPECT_EQ(zipped.kept.get(), answer->gzip->bytes.get());  // the kept bytes, not a copy
  EXPECT_EQ(headerOr(zipped, "Content-Encoding"), "gzip");
  EXPECT_EQ(headerOr(zipped, "ETag"), answer->gzip->tag);
  EXPECT_EQ(headerOr(zipped, "Vary"), "Accept-Encoding");
  EXPECT_EQ(headerOr(zipped, "Content-Type"), "text/html");

  for (const std::vector<Field>& headers :
       {std::vector<Field>{}, std::vector<Field>{{"Accept-Encoding", "gzip;q=0, br"}}}) {
    const Response plain = responseOf(*answer, asking(headers));
    EXPECT_EQ(plain.status, 200);
    ASSERT_TRUE(plain.kept);
    EXPECT_EQ(*plain.kept, page);
    EXPECT_EQ(headerOr(plain, "Content-Encoding"), "(none)");
    EXPECT_EQ(headerOr(plain, "ETag"), entityTagOf(page));
    EXPECT_EQ(headerOr(plain, "Vary"), "Accept-Encoding");
  }
}

TEST(KeptAnswers, AClientHoldingTheTagOfWhatItWouldGetIsAnswered304) {
  const auto answer = answerOf(longPage());
  const Response plain =
      responseOf(*answer, asking({{"If-None-Match", answer->plain.tag}}));
  EXPECT_EQ(plain.status, 304);
  EXPECT_FALSE(plain.kept);
  EXPECT_EQ(headerOr(plain, "ETag"), answer->plain.tag);
  // The plain bytes' tag is not the gzip bytes' tag.
  const Response zipped = responseOf(
      *answer, asking({{"If-None-Match", answer->plain.tag}, {"Accept-Encoding", "gzip"}}));
  EXPECT_EQ(zipped.status, 200);
  const Response held = responseOf(
      *answer, asking({{"If-None-Match", answer->gzip->tag}, {"Accept-Encoding", "gzip"}}));
  EXPECT_EQ(held.status, 304);
  EXPECT_EQ(headerOr(held, "Content-Encoding"), "gzip");
}

TEST(KeptAnswers, BytesThatDoNotShrinkAreKeptPlainAlone) {
  const auto answer = answerOf("{}");
  EXPECT_FALSE(answer->gzip);
  const Response sent = responseOf(*answer, asking({{"Accept-Encoding", "gzip"}}));
  EXPECT_EQ(*sent.kept, "{}");
  EXPECT_EQ(headerOr(sent, "Content-Encoding"), "(none)");
}

}  // namespace
}  // namespace pakupaku::ranking
