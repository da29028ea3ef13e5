// The ranking server over HTTP: the real pakupaku-ranking on a loopback port,
// with its store in a temporary directory. One suite, run against each
// store. It covers the entry of a score by each proof, every bad input (each
// answered with words, storing nothing), the boards and their pages, the name
// search, the extra page, escaping, the replayed game's screens, and the
// entries acknowledged before a crash.
#include "ranking_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "game/replay.h"
#include "game/verify.h"
#include "platform/testing/test_directory.h"
#include "ranking/base64.h"
#include "ranking/calendar.h"
#include "ranking/open_store.h"
#include "store_places.h"
#include "support.h"

namespace pakupaku::support {
namespace {

using nlohmann::json;
using ranking::fromBase64;
using ranking::toBase64;

// The whole standard input of the scripted game that clears with 13 at turn
// 19 (year 1, month 5, week 3) and stops at the continue prompt.
std::string wonInput() { return winningWeeks() + "5\n"; }
std::string wonRecord() { return recordOf(wonInput(), false); }

class RankingServerTest : public testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    std::string why;
    place_ = GetParam().make(directory_.path().string(), why);
    if (!place_) GTEST_SKIP() << why;
  }

  std::string database() { return place_->address(); }

  RankingServer& start(const std::vector<std::string>& arguments = {"--per-minute", "1000"}) {
    server_ = std::make_unique<RankingServer>(database(), arguments);
    return *server_;
  }

  struct Answer {
    int status = 0;
    std::string body;
    std::string retryAfter;
    std::string contentType;
    std::string policy;
  };

  Answer get(const std::string& path) {
    httplib::Client client = server_->client();
    return answerOf(client.Get(path));
  }
  Answer post(const std::string& body, const std::string& type = "application/json") {
    httplib::Client client = server_->client();
    return answerOf(client.Post("/~hakoniwa/entries", body, type));
  }
  Answer postForm(const httplib::MultipartFormDataItems& items) {
    httplib::Client client = server_->client();
    return answerOf(client.Post("/~hakoniwa/entries", items));
  }
  Answer enter(const std::string& name, std::int32_t score) {
    return post(json{{"name", name}, {"score", score}, {"password", passwordOf(score)}}.dump());
  }
  // The whole all-time board, read through the JSON pages.
  std::vector<json> everyEntry() {
    std::vector<json> entries;
    std::string path = "/~hakoniwa/entries.json?board=all";
    for (;;) {
      const Answer answer = get(path);
      EXPECT_EQ(answer.status, 200) << answer.body;
      const json listing = json::parse(answer.body);
      for (const json& entry : listing["entries"]) entries.push_back(entry);
      if (listing["next"].is_null()) return entries;
      path = "/~hakoniwa/entries.json?board=all&after=" + listing["next"].get<std::string>();
    }
  }

  static Answer answerOf(const httplib::Result& result) {
    if (!result) return {-1, "no answer: " + httplib::to_string(result.error()), {}, {}, {}};
    return {result->status, result->body, result->get_header_value("Retry-After"),
            result->get_header_value("Content-Type"),
            result->get_header_value("Content-Security-Policy")};
  }

  TestDirectory directory_;
  std::unique_ptr<StorePlace> place_;
  std::unique_ptr<RankingServer> server_;
};

TEST_P(RankingServerTest, ARecordIsReplayedAndEnteredWithItsScoreDateAndPassword) {
  start();
  const Answer answer = post(json{{"name", "ハコニワ"}, {"record", toBase64(wonRecord())}}.dump());
  ASSERT_EQ(answer.status, 201) << answer.body;
  EXPECT_EQ(answer.contentType, "application/json");
  const json entry = json::parse(answer.body);
  EXPECT_EQ(entry["rank"], 1);
  EXPECT_EQ(entry["name"], "ハコニワ");
  EXPECT_EQ(entry["score"], 13);
  EXPECT_EQ(entry["date"], "1年目 5月 3週目");
  EXPECT_EQ(entry["password"], "KN848880");
  EXPECT_EQ(entry["proof"], "replayed");
  EXPECT_TRUE(entry["id"].is_number_integer());
  EXPECT_TRUE(entry["entered"].is_string());
  const std::vector<json> listed = everyEntry();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], entry);
}

TEST_P(RankingServerTest, APageOrAScoreWithItsPasswordIsEnteredAsPasswordOnly) {
  start();
  // The lines of the clearing page of the scripted won game that the check
  // reads, as the game saves them: the score, the date and the password.
  const std::string page =
      std::string(" <html>\r\n") +
      " \x83n\x83"
      "C\x83X\x83R\x83"
      "A\x83t\x83@\x83"
      "C\x83\x8b<br><br>"
      "\x8d\xc5\x8d\x82\x93\xbe\x93_\x81\x40         13<br>\x93\xfa\x90\x94\x81\x40\r\n"
      " \x81\x40\x81\x40   1\x94N\x96\xda 5\x8c\x8e 3\x8fT\x96\xda\r\n"
      " <br>\x83p\x83X\x83\x8f\x81[\x83h\x81\x40\x81\x40KN848880  <br><br>\r\n";
  Answer answer = post(json{{"name", "page"}, {"page", toBase64(page)}}.dump());
  ASSERT_EQ(answer.status, 201) << answer.body;
  EXPECT_EQ(json::parse(answer.body)["proof"], "password only");
  EXPECT_EQ(json::parse(answer.body)["score"], 13);
  EXPECT_EQ(json::parse(answer.body)["date"], "1年目 5月 3週目");

  answer = post(json{{"name", "typed"}, {"score", 13}, {"password", "kn848880"}}.dump());
  ASSERT_EQ(answer.status, 201) << answer.body;
  EXPECT_TRUE(json::parse(answer.body)["date"].is_null());
  EXPECT_EQ(json::parse(answer.body)["password"], "KN848880");
  EXPECT_EQ(json::parse(answer.body)["rank"], 1);
}

TEST_P(RankingServerTest, EachBadInputIsRefusedWithWordsAndStoresNothing) {
  start();
  std::string edited = wonRecord();
  edited[0] = static_cast<char>(edited[0] ^ 0x20);
  const std::string won = wonRecord();
  const std::string truncated = won.substr(0, won.size() / 2);
  const std::string lost = recordOf(losingGame(), false);
  const std::string withRecord = R"({"name": "ok", "record": ")";
  const struct {
    const char* what;
    std::string body;
    int status;
    const char* words;
  } cases[] = {
      {"body over 64 KiB", std::string(64 * 1024 + 1, ' '), 413, "larger than 64 KiB"},
      {"record over 64 KiB", withRecord + toBase64(std::string(70 * 1024, '1')) + "\"}", 413,
       "larger than 64 KiB"},
      {"malformed JSON", R"({"name": "ok", "score": 13,)", 400, "not JSON"},
      {"not an object", R"(["ok", 13])", 400, "not a JSON object"},
      {"no name", R"({"score": 13, "password": "KN848880"})", 400, "\"name\""},
      {"two proofs", R"({"name": "ok", "score": 13, "password": "KN848880", "record": ""})", 400,
       "give one of"},
      {"score as text", R"({"name": "ok", "score": "13", "password": "KN848880"})", 400,
       "not a whole number"},
      {"record not base64", withRecord + "@@@@\"}", 400, "not base64"},
      {"empty name", R"({"name": "", "score": 13, "password": "KN848880"})", 422,
       "the name is empty"},
      {"long name", R"({"name": "12345678901234567", "score": 13, "password": "KN848880"})", 422,
       "longer than 16 characters"},
      {"name not UTF-8", "{\"name\": \"\x82\xa8\", \"score\": 13, \"password\": \"KN848880\"}", 400,
       "not JSON"},
      {"control character", R"({"name": "a\u0007b", "score": 13, "password": "KN848880"})", 422,
       "control character"},
      {"bidirectional override", R"({"name": "a\u202Eb", "score": 13, "password": "KN848880"})",
       422, "reorders"},
      {"bidirectional isolate", R"({"name": "a\u2067b", "score": 13, "password": "KN848880"})", 422,
       "reorders"},
      {"bidirectional mark", R"({"name": "a\u200Fb", "score": 13, "password": "KN848880"})", 422,
       "reorders"},
      {"spaces only", R"({"name": "   ", "score": 13, "password": "KN848880"})", 422,
       "shows nothing"},
      {"zero width space", R"({"name": "\u200B", "score": 13, "password": "KN848880"})", 422,
       "shows nothing (U+200B)"},
      {"forged password", R"({"name": "ok", "score": 14, "password": "KN848880"})", 422,
       "does not match"},
      {"negative score", R"({"name": "ok", "score": -13, "password": "KN848880"})", 422,
       "is not a whole number"},
      {"short password", R"({"name": "ok", "score": 13, "password": "KN8488"})", 422,
       "not eight characters"},
      {"page edited to another score",
       withRecord.substr(0, 15) + "\"page\": \"" +
           toBase64(" \x8d\xc5\x8d\x82\x93\xbe\x93_\x81\x40         14<br>\r\n"
                    " <br>\x83p\x83X\x83\x8f\x81[\x83h\x81\x40\x81\x40KN848880  <br><br>\r\n") +
           "\"}",
       422, "does not match"},
      {"not a page", withRecord.substr(0, 15) + "\"page\": \"" + toBase64("<html></html>") + "\"}",
       422, "not a high-score page"},
      {"edited record", withRecord + toBase64(edited) + "\"}", 422, "cannot be replayed"},
      {"truncated record", withRecord + toBase64(truncated) + "\"}", 422, "never reached the goal"},
      {"never cleared", withRecord + toBase64(lost) + "\"}", 422, "never reached the goal"},
  };
  for (const auto& item : cases) {
    const Answer answer = post(item.body);
    EXPECT_EQ(answer.status, item.status) << item.what << ": " << answer.body;
    EXPECT_EQ(answer.contentType, "application/json") << item.what;
    json words;
    if (answer.status > 0) words = json::parse(answer.body, nullptr, false);
    ASSERT_TRUE(words.is_object()) << item.what << ": " << answer.body;
    EXPECT_NE(words.value("error", "").find(item.words), std::string::npos)
        << item.what << ": " << answer.body;
  }
  EXPECT_TRUE(everyEntry().empty());
  // The server still serves: a good entry goes in after them all.
  EXPECT_EQ(enter("after", 13).status, 201);
}

TEST_P(RankingServerTest, TheSameRecordTwiceMakesOneEntryAndTheSecondAnswerNamesTheFirst) {
  start();
  const Answer first = post(json{{"name", "first"}, {"record", toBase64(wonRecord())}}.dump());
  ASSERT_EQ(first.status, 201) << first.body;
  const Answer second = post(json{{"name", "second"}, {"record", toBase64(wonRecord())}}.dump());
  EXPECT_EQ(second.status, 409);
  const json answer = json::parse(second.body);
  const std::string id = std::to_string(json::parse(first.body)["id"].get<int>());
  EXPECT_NE(answer["error"].get<std::string>().find("entry " + id), std::string::npos)
      << second.body;
  EXPECT_EQ(answer["entry"], json::parse(first.body));
  EXPECT_EQ(everyEntry().size(), 1u);
}

TEST_P(RankingServerTest, RecordsSentAtOnceEachMakeTheirEntryAndOneRecordStillMakesOne) {
  start();
  constexpr int kClients = 4;
  std::vector<int> own(kClients);
  std::vector<int> shared(kClients);
  std::vector<std::thread> clients;
  for (int at = 0; at < kClients; ++at) {
    clients.emplace_back([&, at] {
      // Games stopped at the continue prompt with another number each (not
      // the 5 of the shared one).
      const std::string record = recordOf(winningWeeks() + std::to_string(at + 6) + "\n", false);
      own[static_cast<std::size_t>(at)] =
          post(json{{"name", "own"}, {"record", toBase64(record)}}.dump()).status;
      shared[static_cast<std::size_t>(at)] =
          post(json{{"name", "shared"}, {"record", toBase64(wonRecord())}}.dump()).status;
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(own, std::vector<int>(kClients, 201));
  EXPECT_EQ(std::count(shared.begin(), shared.end(), 201), 1);
  EXPECT_EQ(std::count(shared.begin(), shared.end(), 409), kClients - 1);
  const std::vector<json> entries = everyEntry();
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kClients + 1));
  for (const json& entry : entries) EXPECT_EQ(entry["score"], 13);
}

TEST_P(RankingServerTest, TwoServersOnOneStoreKeepARecordOnceAndAgreeOnRanksAndPages) {
  start();
  RankingServer other(database(), {"--per-minute", "1000"});
  RankingServer* servers[] = {server_.get(), &other};
  auto postTo = [&](int at, const json& body) {
    httplib::Client client = servers[at % 2]->client();
    return answerOf(client.Post("/~hakoniwa/entries", body.dump(), "application/json"));
  };
  // The same record to both servers at once, by two clients each.
  constexpr int kClients = 4;
  std::vector<Answer> answers(kClients);
  std::vector<std::thread> clients;
  for (int at = 0; at < kClients; ++at) {
    clients.emplace_back([&, at] {
      answers[static_cast<std::size_t>(at)] =
          postTo(at, {{"name", "both"}, {"record", toBase64(wonRecord())}});
    });
  }
  for (std::thread& client : clients) client.join();
  std::vector<int> statuses;
  json kept;
  for (const Answer& answer : answers) {
    statuses.push_back(answer.status);
    if (answer.status == 201) kept = json::parse(answer.body);
  }
  ASSERT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1)
      << testing::PrintToString(statuses);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), kClients - 1);
  for (const Answer& answer : answers) {
    if (answer.status == 409) {
      EXPECT_EQ(json::parse(answer.body)["entry"], kept);
    }
  }
  // Scores entered at once through one server or the other: 30, 10, 20, 30
  // and 10, beside the record's 13.
  constexpr std::int32_t kScores[] = {30, 10, 20, 30, 10};
  std::vector<int> entered(std::size(kScores));
  clients.clear();
  for (std::size_t at = 0; at < std::size(kScores); ++at) {
    clients.emplace_back([&, at] {
      const std::int32_t score = kScores[at];
      entered[at] = postTo(static_cast<int>(at), {{"name", "s" + std::to_string(score)},
                                                  {"score", score},
                                                  {"password", passwordOf(score)}})
                        .status;
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(entered, std::vector<int>(std::size(kScores), 201));
  std::vector<std::string> listings;
  std::vector<std::string> pages;
  for (RankingServer* server : servers) {
    httplib::Client client = server->client();
    listings.push_back(answerOf(client.Get("/~hakoniwa/entries.json")).body);
    pages.push_back(answerOf(client.Get("/~hakoniwa/index.htm")).body);
  }
  EXPECT_EQ(listings[0], listings[1]);
  EXPECT_EQ(pages[0], pages[1]);
  std::vector<std::string> ranked;
  const json listing = json::parse(listings[0]);
  for (const json& entry : listing["entries"]) {
    ranked.push_back(std::to_string(entry["score"].get<int>()) + ":" +
                     std::to_string(entry["rank"].get<int>()));
  }
  EXPECT_EQ(ranked, (std::vector<std::string>{"30:1", "30:1", "20:3", "13:4", "10:5", "10:5"}));
}

TEST_P(RankingServerTest, TheHealthAddressAnswers200WhileTheStoreAnswers) {
  start();
  const Answer healthy = get("/healthz");
  EXPECT_EQ(healthy.status, 200);
  EXPECT_EQ(healthy.body, "the ranking is served\n");
}

TEST_P(RankingServerTest,
       ADatabaseServerThatDropsItsConnectionsIsReachedAgainAndOneGoneAnswers503) {
  if (GetParam().ownFiles) GTEST_SKIP() << "the store has no database server of its own";
  start();
  ASSERT_EQ(enter("before", 20).status, 201);
  // As when the database server restarts: each kind of request finds its
  // connection gone, and is served on a new one.
  ASSERT_TRUE(place_->cutConnections());
  EXPECT_EQ(enter("after", 30).status, 201);
  ASSERT_TRUE(place_->cutConnections());
  EXPECT_EQ(get("/~hakoniwa/index.htm").status, 200);
  ASSERT_TRUE(place_->cutConnections());
  EXPECT_EQ(get("/healthz").status, 200);
  EXPECT_EQ(everyEntry().size(), 2u);
  // The database gone: every answer says so.
  place_.reset();
  for (const char* path : {"/healthz", "/~hakoniwa/index.htm"}) {
    const Answer gone = get(path);
    EXPECT_EQ(gone.status, 503) << path;
    EXPECT_NE(gone.body.find("the ranking cannot be reached just now"), std::string::npos)
        << gone.body;
  }
  const Answer refused = enter("lost", 40);
  EXPECT_EQ(refused.status, 503);
  EXPECT_NE(json::parse(refused.body)["error"].get<std::string>().find("cannot be reached"),
            std::string::npos)
      << refused.body;
}

TEST_P(RankingServerTest, MoreEntriesFromOneAddressThanAMinuteAllowsWaitForRetryAfter) {
  start({"--per-minute", "2"});
  EXPECT_EQ(enter("a", 13).status, 201);
  EXPECT_EQ(post("not even JSON").status, 400);  // an attempt counts too
  const Answer refused = enter("c", 13);
  EXPECT_EQ(refused.status, 429);
  const int wait = std::stoi(refused.retryAfter.empty() ? "0" : refused.retryAfter);
  EXPECT_GE(wait, 1);
  EXPECT_LE(wait, 60);
  EXPECT_NE(json::parse(refused.body)["error"].get<std::string>().find("too many"),
            std::string::npos);
  EXPECT_EQ(everyEntry().size(), 1u);
  // Reading is never limited.
  EXPECT_EQ(get("/~hakoniwa/index.htm").status, 200);
}

TEST_P(RankingServerTest, TheFormEntersARecordFileAndAnswersWithAPage) {
  start();
  Answer answer = postForm(
      {{"name", "form", "", ""}, {"record", wonRecord(), "game.rec", "application/octet-stream"}});
  EXPECT_EQ(answer.status, 201) << answer.body;
  EXPECT_EQ(answer.contentType, "text/html; charset=utf-8");
  EXPECT_NE(answer.body.find("<td>form</td>"), std::string::npos) << answer.body;
  answer = postForm({{"name", "form", "", ""}, {"score", "13", "", ""}});
  EXPECT_EQ(answer.status, 400);
  EXPECT_NE(answer.body.find("without its password"), std::string::npos) << answer.body;
  answer =
      postForm({{"name", "", "", ""}, {"score", "13", "", ""}, {"password", "KN848880", "", ""}});
  EXPECT_EQ(answer.status, 422);
  EXPECT_NE(answer.body.find("the name is empty"), std::string::npos) << answer.body;
  answer = postForm(
      {{"name", "\x82\xa8", "", ""}, {"score", "13", "", ""}, {"password", "KN848880", "", ""}});
  EXPECT_EQ(answer.status, 422);
  EXPECT_NE(answer.body.find("not UTF-8"), std::string::npos) << answer.body;
  EXPECT_EQ(everyEntry().size(), 1u);
  const Answer form = get("/~hakoniwa/enter.htm");
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("enctype=\"multipart/form-data\""), std::string::npos);
}

// 55 entries: scores 100 down to 46, with ties in pairs from 60 down.
TEST_P(RankingServerTest, TheBoardGoesFiftyAPageWithLinksBothWays) {
  start();
  std::vector<std::int32_t> scores;
  for (std::int32_t score = 100; score > 60; --score) scores.push_back(score);  // 40 entries
  for (std::int32_t score = 60; score > 53; --score) scores.insert(scores.end(), {score, score});
  scores.push_back(53);
  for (std::size_t at = 0; at < scores.size(); ++at) {
    ASSERT_EQ(enter("p" + std::to_string(at), scores[at]).status, 201);
  }
  ASSERT_EQ(scores.size(), 55u);
  const Answer first = get("/~hakoniwa/entries.json?board=all");
  const json page = json::parse(first.body);
  ASSERT_EQ(page["entries"].size(), 50u);
  // The two 60s share rank 41, the 59s come 43rd; the 50th entry is the
  // second 56, which ranks 49th with the first.
  EXPECT_EQ(page["entries"][40]["rank"], 41);
  EXPECT_EQ(page["entries"][41]["rank"], 41);
  EXPECT_EQ(page["entries"][42]["rank"], 43);
  EXPECT_EQ(page["entries"][49]["score"], 56);
  EXPECT_EQ(page["entries"][49]["rank"], 49);
  const Answer second =
      get("/~hakoniwa/entries.json?board=all&after=" + page["next"].get<std::string>());
  const json rest = json::parse(second.body);
  ASSERT_EQ(rest["entries"].size(), 5u);
  EXPECT_EQ(rest["entries"][0]["score"], 55);
  EXPECT_EQ(rest["entries"][0]["rank"], 51);
  EXPECT_EQ(rest["entries"][0]["name"], "p50");
  EXPECT_EQ(rest["entries"][4]["rank"], 55);
  EXPECT_TRUE(rest["next"].is_null());

  // The pages link to each other.
  const Answer top = get("/~hakoniwa/index.htm");
  EXPECT_EQ(top.status, 200);
  EXPECT_EQ(top.contentType, "text/html; charset=utf-8");
  EXPECT_NE(top.policy.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(top.body.find("Previous 50"), std::string::npos);
  const std::string nextLink =
      "href=\"/~hakoniwa/index.htm?after=" + page["next"].get<std::string>() + "\">Next 50</a>";
  EXPECT_NE(top.body.find(nextLink), std::string::npos) << top.body;
  const Answer bottom = get("/~hakoniwa/index.htm?after=" + page["next"].get<std::string>());
  EXPECT_EQ(bottom.body.find("Next 50"), std::string::npos);
  EXPECT_NE(bottom.body.find("<td>p54</td>"), std::string::npos);
  const std::string back = "55-" + std::to_string(rest["entries"][0]["id"].get<int>());
  EXPECT_NE(bottom.body.find("index.htm?before=" + back + "\">Previous 50"), std::string::npos)
      << bottom.body;
  const Answer again = get("/~hakoniwa/index.htm?before=" + back);
  EXPECT_NE(again.body.find("<td>p0</td>"), std::string::npos);
  EXPECT_NE(again.body.find("<td>p49</td>"), std::string::npos);
  EXPECT_EQ(again.body.find("<td>p50</td>"), std::string::npos);
  EXPECT_EQ(again.body.find("Previous 50"), std::string::npos);

  for (const char* wrong : {"/~hakoniwa/entries.json?board=year", "/~hakoniwa/entries.json?after=5",
                            "/~hakoniwa/index.htm?after=x-1", "/~hakoniwa/index.htm?before=-1-1"}) {
    EXPECT_EQ(get(wrong).status, 400) << wrong;
  }
}

TEST_P(RankingServerTest, ThisMonthsBoardLeavesOutEarlierMonths) {
  {
    std::unique_ptr<ranking::Store> store = ranking::openStore(database());
    ranking::NewEntry old;
    old.name = "last year";
    old.score = 900;
    old.password = passwordOf(900);
    store->add(old, ranking::secondsNow() - 400 * 86'400);
  }
  start();
  ASSERT_EQ(enter("now", 13).status, 201);
  const json month = json::parse(get("/~hakoniwa/entries.json?board=month").body);
  ASSERT_EQ(month["entries"].size(), 1u);
  EXPECT_EQ(month["entries"][0]["name"], "now");
  EXPECT_EQ(month["entries"][0]["rank"], 1);
  const json all = json::parse(get("/~hakoniwa/entries.json?board=all").body);
  ASSERT_EQ(all["entries"].size(), 2u);
  EXPECT_EQ(all["entries"][1]["rank"], 2);
  EXPECT_NE(get("/~hakoniwa/index.htm?board=month").body.find("<td>now</td>"), std::string::npos);
  EXPECT_EQ(get("/~hakoniwa/index.htm?board=month").body.find("last year"), std::string::npos);
}

TEST_P(RankingServerTest, TheExtraPageListsTheEntriesOfAThousandOrMore) {
  start();
  for (auto [name, score] : {std::pair{"under", 999}, {"at", 1000}, {"over", 25'000}}) {
    ASSERT_EQ(enter(name, score).status, 201);
  }
  const Answer extra = get("/~hakoniwa/extra/");
  EXPECT_EQ(extra.status, 200);
  EXPECT_NE(extra.body.find("<td>over</td>"), std::string::npos);
  EXPECT_NE(extra.body.find("<td>at</td>"), std::string::npos);
  EXPECT_EQ(extra.body.find("<td>under</td>"), std::string::npos);
  EXPECT_LT(extra.body.find("<td>over</td>"), extra.body.find("<td>at</td>"));
}

TEST_P(RankingServerTest, TheNameSearchShowsTheBestEntryBetweenItsNeighbours) {
  start();
  for (std::int32_t score = 20; score >= 10; --score) {
    ASSERT_EQ(enter("n" + std::to_string(score), score).status, 201);
  }
  ASSERT_EQ(enter("me", 12).status, 201);
  ASSERT_EQ(enter("me", 16).status, 201);
  const Answer found = get("/~hakoniwa/search?name=me");
  EXPECT_EQ(found.status, 200);
  // In rank order: n20 .. n16, me (16, entered after n16), n15 .. n12, me
  // (12), n11, n10. Five above the best "me", five below it.
  const std::size_t best = found.body.find(
      "<tr id=\"found\"><td class=\"number\"><strong>5</strong></td><td>me</td><td "
      "class=\"number\">16</td>");
  EXPECT_NE(best, std::string::npos) << found.body;
  for (const char* name : {"n20", "n19", "n18", "n17", "n16"}) {
    EXPECT_LT(found.body.find(std::string("<td>") + name + "</td>"), best) << name;
  }
  for (const char* name : {"n15", "n12"}) {
    const std::size_t at = found.body.find(std::string("<td>") + name + "</td>");
    EXPECT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, best) << name;
  }
  EXPECT_EQ(found.body.find("<td>n11</td>"), std::string::npos);
  EXPECT_NE(get("/~hakoniwa/search?name=nobody").body.find("No entry has the name"),
            std::string::npos);
}

TEST_P(RankingServerTest, NamesAreStoredAsTypedAndShownEscapedOnEveryPage) {
  start();
  const std::string name = "<script>'\"&;--";
  ASSERT_EQ(enter(name, 1200).status, 201);
  const std::string escaped = "&lt;script&gt;&#39;&quot;&amp;;--";
  for (const char* path : {"/~hakoniwa/index.htm", "/~hakoniwa/extra/",
                           "/~hakoniwa/search?name=%3Cscript%3E%27%22%26%3B--"}) {
    const Answer page = get(path);
    EXPECT_NE(page.body.find("<td>" + escaped + "</td>"), std::string::npos) << path << page.body;
    EXPECT_EQ(page.body.find("<script"), std::string::npos) << path;
  }
  EXPECT_EQ(everyEntry().at(0)["name"], name);
}

TEST_P(RankingServerTest, ANameIsKeptComposedAndFoundHoweverItIsTyped) {
  start();
  const std::string composed = "Ren\u00e9e";
  const std::string decomposed = "Rene\u0301e";
  ASSERT_EQ(enter(decomposed, 20).status, 201);
  EXPECT_EQ(everyEntry().at(0)["name"], composed);
  for (const char* query : {"Ren%C3%A9e", "Rene%CC%81e"}) {
    EXPECT_NE(
        get(std::string("/~hakoniwa/search?name=") + query).body.find("<td>" + composed + "</td>"),
        std::string::npos)
        << query;
  }
}

TEST_P(RankingServerTest, AReplayedEntryShowsItsGameScreenByScreen) {
  start();
  const Answer entered = post(json{{"name", "<i>"}, {"record", toBase64(wonRecord())}}.dump());
  ASSERT_EQ(entered.status, 201);
  const std::string id = std::to_string(json::parse(entered.body)["id"].get<int>());
  EXPECT_NE(get("/~hakoniwa/index.htm").body.find("href=\"/~hakoniwa/games/" + id + "\""),
            std::string::npos);
  const Answer game = get("/~hakoniwa/games/" + id);
  EXPECT_EQ(game.status, 200);
  // The clearing panel, in UTF-8, and the answers typed at each prompt.
  EXPECT_NE(game.body.find("おめでとう！！"), std::string::npos);
  EXPECT_NE(game.body.find("KN848880"), std::string::npos);
  EXPECT_NE(game.body.find("<kbd>"), std::string::npos);
  EXPECT_NE(game.body.find("The game of “&lt;i&gt;”"), std::string::npos);
  EXPECT_EQ(get("/~hakoniwa/games/99999").status, 404);
}

TEST_P(RankingServerTest, EveryAcknowledgedEntryOutlivesASigkill) {
  start();
  constexpr int kCount = 20;
  for (int at = 0; at < kCount; ++at) {
    ASSERT_EQ(enter("k" + std::to_string(at), 100 + at).status, 201);
  }
  server_->kill();
  start();
  const std::vector<json> entries = everyEntry();
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kCount));
  for (int at = 0; at < kCount; ++at) {
    EXPECT_EQ(entries[static_cast<std::size_t>(at)]["name"], "k" + std::to_string(kCount - 1 - at));
  }
}

TEST_P(RankingServerTest, AStoreThatCannotWriteAnswers503AndKeepsWhatItAcknowledged) {
  if (!GetParam().ownFiles) GTEST_SKIP() << "the database server, not this one, writes its files";
  // Files may not grow beyond 256 KiB: the entries fill the store's files
  // after a few dozen.
  server_ = std::make_unique<RankingServer>(
      database(), std::vector<std::string>{"--per-minute", "1000"}, 256 * 1024);
  std::vector<std::string> acknowledged;
  Answer refused;
  for (int at = 0; at < 500 && refused.status == 0; ++at) {
    const std::string name = "f" + std::to_string(at);
    const Answer answer = post(json{
        {"name", name},
        {"record", toBase64(recordOf(
                       winningWeeks() + std::to_string(at + 6) + "\n" + std::string(2000, '\n'),
                       false))}}.dump());
    if (answer.status == 201) {
      acknowledged.push_back(name);
    } else {
      refused = answer;
    }
  }
  ASSERT_EQ(refused.status, 503) << refused.body;
  EXPECT_NE(json::parse(refused.body)["error"].get<std::string>().find("cannot be reached"),
            std::string::npos)
      << refused.body;
  EXPECT_FALSE(acknowledged.empty());
  // Still serving, with every acknowledged entry, then and after a restart.
  EXPECT_EQ(get("/~hakoniwa/index.htm").status, 200);
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> listed;
    for (const json& entry : everyEntry()) listed.push_back(entry["name"]);
    std::sort(listed.begin(), listed.end());
    std::sort(acknowledged.begin(), acknowledged.end());
    EXPECT_EQ(listed, acknowledged);
    server_.reset();
    start();
  }
}

TEST_P(RankingServerTest, RemoveTakesOneEntryOut) {
  start();
  ASSERT_EQ(enter("stays", 20).status, 201);
  const int id = json::parse(enter("goes", 30).body)["id"];
  server_.reset();
  const RankingRun removed = runRanking({"--database", database(), "remove", std::to_string(id)});
  EXPECT_EQ(removed.status, 0) << removed.error;
  EXPECT_EQ(removed.output, "removed entry " + std::to_string(id) + "\n");
  const RankingRun missing = runRanking({"--database", database(), "remove", std::to_string(id)});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.error, "pakupaku-ranking: there is no entry " + std::to_string(id) + "\n");
  start();
  const std::vector<json> entries = everyEntry();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["name"], "stays");
  EXPECT_EQ(entries[0]["rank"], 1);
}

TEST_P(RankingServerTest, TheSiteFolderIsServedBesideTheRanking) {
  const std::filesystem::path site = directory_.path() / "site";
  std::filesystem::create_directory(site);
  std::ofstream(site / "index.html") << "<p>the page</p>";
  std::ofstream(site / "pakupaku.wasm") << "wasm";
  start({"--site", site.string()});
  const Answer page = get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<p>the page</p>");
  EXPECT_EQ(get("/pakupaku.wasm").contentType, "application/wasm");
  EXPECT_EQ(get("/~hakoniwa/index.htm").status, 200);
  EXPECT_EQ(get("/missing.js").status, 404);
}

INSTANTIATE_TEST_SUITE_P(Stores, RankingServerTest, testing::Values(kSqliteStore, kPostgresStore),
                         [](const testing::TestParamInfo<StoreKind>& kind) {
                           return std::string(kind.param.name);
                         });

TEST(RankingServerCommandLine, AUsageErrorSaysWhatIsWrongAndEndsWithStatusTwo) {
  const RankingRun run = runRanking({"--listen", "nowhere"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(
      run.error.rfind("pakupaku-ranking: --listen \"nowhere\" is not ADDRESS:PORT\nusage: ", 0), 0u)
      << run.error;
  const RankingRun help = runRanking({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("usage: pakupaku-ranking", 0), 0u);
}

}  // namespace
}  // namespace pakupaku::support
