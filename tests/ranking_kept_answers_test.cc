// The kept answers of the real server, on each store: a client that entered
// sees its entry on its next page, kept before or not; a page kept before a
// removal (the `remove` command, run as its own process) is gone within a
// second and never back; a read carrying the generation of an entry made
// on another server is answered from the store; two servers on one store
// agree within a second; and each kept answer is sent with its ETag (304 to
// a client that holds it), gzip-compressed to a client that takes gzip and
// plain to one that does not, and as headers alone to HEAD. The cases that
// need the store to count its changes are skipped while it does not.
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "game/replay.h"
#include "game/verify.h"
#include "platform/testing/test_directory.h"
#include "ranking/base64.h"
#include "ranking_server.h"
#include "store_places.h"
#include "support.h"

namespace pakupaku::support {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kIndex = "/~hakoniwa/index.htm";
constexpr const char* kClaimsJson = "/~hakoniwa/entries.json?board=password";

// How long a change another process makes may take to show: a second, and
// room for a loaded machine.
constexpr auto kChangeShows = 3s;

std::string gunzipped(const std::string& bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return "(not gzip)";
  std::string out(4 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int ended = inflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return ended == Z_STREAM_END ? out : "(not gzip)";
}

class KeptAnswersTest : public testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    std::string why;
    place_ = GetParam().make(directory_.path().string(), why);
    if (!place_) GTEST_SKIP() << why;
  }

  RankingServer& start() {
    servers_.push_back(
        std::make_unique<RankingServer>(place_->address(), std::vector<std::string>{
                                                               "--per-minute", "1000"}));
    return *servers_.back();
  }

  // The answer to GET (or HEAD) `path` with `headers`, the bytes as sent.
  static httplib::Result ask(const RankingServer& server, const std::string& path,
                             const httplib::Headers& headers = {{"Accept-Encoding", "identity"}},
                             bool head = false) {
    httplib::Client client = server.client();
    client.set_decompress(false);
    return head ? client.Head(path, headers) : client.Get(path, headers);
  }
  static std::string bodyOf(const RankingServer& server, const std::string& path,
                            const httplib::Headers& headers = {{"Accept-Encoding", "identity"}}) {
    const httplib::Result result = ask(server, path, headers);
    if (!result) return "no answer";
    return std::to_string(result->status) + " " + result->body;
  }
  static httplib::Result post(const RankingServer& server, const json& body) {
    httplib::Client client = server.client();
    return client.Post("/~hakoniwa/entries", body.dump(), "application/json");
  }
  static httplib::Result claim(const RankingServer& server, const std::string& name,
                               std::int32_t score) {
    return post(server, {{"name", name}, {"score", score}, {"password", passwordOf(score)}});
  }

  // Asks for `path` until `holds` its body, for `patience` at most.
  template <typename Condition>
  bool shows(const RankingServer& server, const std::string& path, Condition holds,
             std::chrono::steady_clock::duration patience = kChangeShows) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
      if (holds(bodyOf(server, path))) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  TestDirectory directory_;
  std::unique_ptr<StorePlace> place_;
  std::vector<std::unique_ptr<RankingServer>> servers_;
};

TEST_P(KeptAnswersTest, AClientThatEnteredSeesItsEntryOnItsNextPageKeptBeforeOrNot) {
  const RankingServer& server = start();
  // Kept before the entries: asked twice.
  for (const char* path : {kIndex, kClaimsJson}) {
    ASSERT_EQ(bodyOf(server, path), bodyOf(server, path));
  }
  const httplib::Result replayed = post(
      server, {{"name", "newcomer"}, {"record", ranking::toBase64(recordOf(otherWonGame(0), false))}});
  ASSERT_TRUE(replayed);
  ASSERT_EQ(replayed->status, 201) << replayed->body;
  EXPECT_NE(bodyOf(server, kIndex).find("newcomer"), std::string::npos);
  ASSERT_EQ(claim(server, "claimant", 30)->status, 201);
  EXPECT_NE(bodyOf(server, kClaimsJson).find("\"claimant\""), std::string::npos);
  // And a page asked for the first time after it.
  EXPECT_NE(bodyOf(server, "/~hakoniwa/entries.json").find("\"newcomer\""), std::string::npos);
  EXPECT_NE(bodyOf(server, "/~hakoniwa/claims.htm").find("claimant"), std::string::npos);
}

TEST_P(KeptAnswersTest, AKeptPageIsGoneWithinASecondOfARemovalAndNeverBack) {
  const RankingServer& server = start();
  const httplib::Result entered = post(
      server, {{"name", "goes"}, {"record", ranking::toBase64(recordOf(otherWonGame(0), false))}});
  ASSERT_TRUE(entered);
  ASSERT_EQ(entered->status, 201);
  const std::string id = std::to_string(json::parse(entered->body)["id"].get<int>());
  // Each page that shows the entry, and what on it shows the entry.
  const struct {
    std::string path;
    std::string shows;
  } pages[] = {
      {kIndex, ">goes<"},
      {"/~hakoniwa/entries.json", "\"name\":\"goes\""},
      {"/~hakoniwa/entries.json?around=goes", "\"best\":" + id},
      {"/~hakoniwa/search?name=goes", "The best entry of"},
      {"/~hakoniwa/entries/" + id + ".json", "\"name\":\"goes\""},
      {"/~hakoniwa/games/" + id, "200 "},
  };
  for (const auto& page : pages) {
    const std::string body = bodyOf(server, page.path);
    ASSERT_EQ(body.substr(0, 4), "200 ") << page.path;
    ASSERT_NE(body.find(page.shows), std::string::npos) << page.path << ": " << body;
    ASSERT_EQ(bodyOf(server, page.path), body) << page.path;
  }
  const RankingRun removal = runRanking({"--database", place_->address(), "remove", id});
  ASSERT_EQ(removal.status, 0) << removal.error;
  const auto removed = std::chrono::steady_clock::now();
  EXPECT_TRUE(shows(server, kIndex, [](const std::string& body) {
    return body.starts_with("200 ") && body.find(">goes<") == std::string::npos;
  }));
  EXPECT_LT(std::chrono::steady_clock::now() - removed, kChangeShows);
  // Never back, on any of its pages, however often asked.
  for (int round = 0; round < 10; ++round) {
    for (const auto& page : pages) {
      EXPECT_EQ(bodyOf(server, page.path).find(page.shows), std::string::npos) << page.path;
    }
  }
  EXPECT_EQ(ask(server, "/~hakoniwa/games/" + id)->status, 404);
  EXPECT_EQ(ask(server, "/~hakoniwa/entries/" + id + ".json")->status, 404);
}

TEST_P(KeptAnswersTest, AReadCarryingANewerGenerationIsAnsweredFromTheStore) {
  const RankingServer& reader = start();
  const RankingServer& writer = start();
  ASSERT_EQ(bodyOf(reader, kClaimsJson), bodyOf(reader, kClaimsJson));
  const httplib::Result entered = claim(writer, "elsewhere", 30);
  ASSERT_TRUE(entered);
  ASSERT_EQ(entered->status, 201);
  const std::string cookie = entered->get_header_value("Set-Cookie");
  EXPECT_TRUE(cookie.starts_with("seen-claims=")) << cookie;
  EXPECT_NE(cookie.find("; Path=/~hakoniwa/; SameSite=Strict; HttpOnly"), std::string::npos)
      << cookie;
  // The browser sends back the cookie's name and value, to the other server
  // at once.
  const httplib::Headers sent{{"Cookie", cookie.substr(0, cookie.find(';'))},
                              {"Accept-Encoding", "identity"}};
  EXPECT_NE(bodyOf(reader, kClaimsJson, sent).find("\"elsewhere\""), std::string::npos);
}

TEST_P(KeptAnswersTest, TwoServersAgreeWithinASecondOfAnEntry) {
  const RankingServer& reader = start();
  const RankingServer& writer = start();
  ASSERT_EQ(bodyOf(reader, kIndex), bodyOf(reader, kIndex));
  const httplib::Result entered = post(
      writer, {{"name", "other"}, {"record", ranking::toBase64(recordOf(otherWonGame(0), false))}});
  ASSERT_TRUE(entered);
  ASSERT_EQ(entered->status, 201);
  EXPECT_TRUE(shows(reader, kIndex, [](const std::string& body) {
    return body.find("other") != std::string::npos;
  }));
  EXPECT_EQ(bodyOf(reader, kIndex), bodyOf(writer, kIndex));
}

TEST_P(KeptAnswersTest, AKeptAnswerCarriesItsTagAndGoesCompressedOnlyToAClientThatTakesIt) {
  const RankingServer& server = start();
  for (int n = 0; n < 20; ++n) {
    ASSERT_EQ(claim(server, "many" + std::to_string(n), 10 + n)->status, 201);
  }
  for (const char* path : {"/~hakoniwa/claims.htm", kClaimsJson}) {
    const httplib::Result plain = ask(server, path);
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->status, 200);
    const std::string plainTag = plain->get_header_value("ETag");
    EXPECT_TRUE(plainTag.starts_with('"') && plainTag.ends_with('"')) << plainTag;
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    EXPECT_EQ(plain->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_EQ(plain->get_header_value("Cache-Control"), "no-cache");

    for (const char* refusing : {"gzip;q=0", "br, gzip;q=0, *;q=1"}) {
      const httplib::Result refused = ask(server, path, {{"Accept-Encoding", refusing}});
      EXPECT_FALSE(refused->has_header("Content-Encoding")) << refusing;
      EXPECT_EQ(refused->body, plain->body) << refusing;
    }

    const httplib::Result zipped = ask(server, path, {{"Accept-Encoding", "br;q=1, gzip;q=0.5"}});
    ASSERT_TRUE(zipped);
    EXPECT_EQ(zipped->status, 200);
    EXPECT_EQ(zipped->get_header_value("Content-Encoding"), "gzip");
    EXPECT_LT(zipped->body.size(), plain->body.size());
    EXPECT_EQ(gunzipped(zipped->body), plain->body);
    const std::string zippedTag = zipped->get_header_value("ETag");
    EXPECT_NE(zippedTag, plainTag);

    const httplib::Result held =
        ask(server, path, {{"If-None-Match", plainTag}, {"Accept-Encoding", "identity"}});
    EXPECT_EQ(held->status, 304);
    EXPECT_TRUE(held->body.empty());
    EXPECT_EQ(held->get_header_value("ETag"), plainTag);
    const httplib::Result heldZipped =
        ask(server, path, {{"If-None-Match", "\"other\", " + zippedTag}, {"Accept-Encoding", "gzip"}});
    EXPECT_EQ(heldZipped->status, 304);
    // The plain bytes' tag does not stand for the compressed ones.
    EXPECT_EQ(ask(server, path, {{"If-None-Match", plainTag}, {"Accept-Encoding", "gzip"}})->status,
              200);

    const httplib::Result head = ask(server, path, {{"Accept-Encoding", "gzip"}}, true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(zipped->body.size()));
    EXPECT_EQ(head->get_header_value("ETag"), zippedTag);
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, KeptAnswersTest, testing::Values(kSqliteStore, kPostgresStore),
                         [](const testing::TestParamInfo<StoreKind>& kind) {
                           return std::string(kind.param.name);
                         });

}  // namespace
}  // namespace pakupaku::support
