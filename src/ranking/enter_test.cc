// The entry of a score driven by plain requests against a store in a
// temporary folder, with no socket: what each kind of submission gets back,
// and what the store keeps.
#include "ranking/enter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/testing/test_directory.h"
#include "ranking/open_store.h"

namespace pakupaku::ranking {
namespace {

using nlohmann::json;

class EnterTest : public testing::Test {
 protected:
  static constexpr int kPerMinute = 5;

  Request jsonPost(const std::string& body, const std::string& peer = "192.0.2.1") {
    Request request;
    request.method = "POST";
    request.path = "/entries";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body;
    request.peer = peer;
    return request;
  }

  Response enterOne(const Request& request) { return enter(ranking_, request); }

  std::vector<Entry> claims() {
    Slice slice;
    slice.board = Board::claims;
    return store_->list(slice);
  }

  support::TestDirectory directory_;
  std::unique_ptr<Store> store_ = openStore((directory_.path() / "ranking.db").string());
  RateLimit limit_{kPerMinute};
  GamePages pages_;
  std::string logged_;
  Log log_{[this](std::string_view line) { logged_ += line; }, false};
  Ranking ranking_{*store_, limit_, pages_, false, log_, {}};
};

TEST_F(EnterTest, AClaimIsEnteredOnceAndTheSecondIsToldWhichEntryHasIt) {
  const Response first =
      enterOne(jsonPost(R"({"name": "ann", "score": 13, "password": "KN848880"})"));
  ASSERT_EQ(first.status, 201) << first.body;
  const json entry = json::parse(first.body);
  EXPECT_EQ(entry["name"], "ann");
  EXPECT_EQ(entry["board"], "password");

  const Response again =
      enterOne(jsonPost(R"({"name": "ann", "score": 13, "password": "kn848880"})"));
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(json::parse(again.body)["entry"]["id"], entry["id"]);
  EXPECT_EQ(claims().size(), 1u);
}

TEST_F(EnterTest, AFormIsAnsweredWithAPage) {
  Request request;
  request.method = "POST";
  request.headers = {{"Content-Type", "multipart/form-data; boundary=x"}};
  request.form = {{"name", "bob"}, {"score", "13"}, {"password", "KN848880"}};
  const Response answer = enterOne(request);
  EXPECT_EQ(answer.status, 201);
  EXPECT_NE(answer.body.find("<!DOCTYPE html>"), std::string::npos);
  EXPECT_EQ(claims().size(), 1u);
}

TEST_F(EnterTest, WrongSubmissionsAreRefusedWithWordsAndKeepNothing) {
  struct Case {
    const char* what;
    Request request;
    int status;
  };
  Request twoNames;
  twoNames.method = "POST";
  twoNames.headers = {{"Content-Type", "multipart/form-data; boundary=x"}};
  twoNames.form = {{"name", "a"}, {"name", "b"}, {"score", "13"}, {"password", "KN848880"}};
  Request scoreAlone = twoNames;
  scoreAlone.form = {{"name", "a"}, {"score", "13"}};
  const Case cases[] = {
      {"not JSON", jsonPost("{"), 400},
      {"two proofs", jsonPost(R"({"name": "a", "score": 13, "password": "KN848880", "page": ""})"),
       400},
      {"a form with two names", twoNames, 400},
      {"a form with a score and no password", scoreAlone, 400},
      {"forged password", jsonPost(R"({"name": "a", "score": 14, "password": "KN848880"})"), 422},
  };
  for (const Case& wrong : cases) {
    const Response answer = enterOne(wrong.request);
    EXPECT_EQ(answer.status, wrong.status) << wrong.what;
    EXPECT_FALSE(answer.body.empty()) << wrong.what;
  }
  EXPECT_TRUE(claims().empty());
}

TEST_F(EnterTest, AnAddressOverItsLimitWaitsAndIsToldHowLong) {
  const std::string claim = R"({"name": "a", "score": 13, "password": "KN848880"})";
  for (int entered = 0; entered < kPerMinute; ++entered) enterOne(jsonPost(claim));
  const Response over = enterOne(jsonPost(claim));
  EXPECT_EQ(over.status, 429);
  EXPECT_TRUE(headerOf(over, "Retry-After").has_value());
  EXPECT_EQ(claims().size(), 1u);
  EXPECT_EQ(enterOne(jsonPost(claim, "192.0.2.2")).status, 409);  // another address goes on
}

TEST(ClientAddressTest, BehindATrustedProxyTheLastForwardedAddressCounts) {
  struct Case {
    std::vector<Field> headers;
    bool trust;
    const char* counted;
  };
  const Case cases[] = {
      {{{"X-Forwarded-For", "198.51.100.7"}}, false, "192.0.2.1"},
      {{{"X-Forwarded-For", "198.51.100.7"}}, true, "198.51.100.7"},
      {{{"X-Forwarded-For", "10.0.0.1, 198.51.100.7 "}}, true, "198.51.100.7"},
      {{{"X-Forwarded-For", "10.0.0.1"}, {"X-Forwarded-For", "203.0.113.5"}}, true, "203.0.113.5"},
      {{{"X-Forwarded-For", " "}}, true, "192.0.2.1"},
      {{}, true, "192.0.2.1"},
  };
  for (const Case& item : cases) {
    Request request;
    request.peer = "192.0.2.1";
    request.headers = item.headers;
    EXPECT_EQ(clientAddress(request, item.trust), item.counted);
  }
}

}  // namespace
}  // namespace pakupaku::ranking
