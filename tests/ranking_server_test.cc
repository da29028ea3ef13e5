// The ranking server over HTTP: the real pakupaku-ranking on a loopback port,
// with its store in a temporary directory. One suite, run against each
// store. It covers the entry of a score by each proof, one entry a game
// whatever bytes it comes in, the claims' board apart, every bad input (each
// answered with words, storing nothing), the boards and their pages, the
// name search, the extra page, escaping, the replayed game's screens, the
// entries acknowledged before a crash, and removal with its bar.
#include "ranking_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "expected_page.h"
#include "game/replay.h"
#include "game/verify.h"
#include "platform/testing/test_directory.h"
#include "ranking/base64.h"
#include "ranking/calendar.h"
#include "ranking/connection_limits.h"
#include "ranking/open_store.h"
#include "ranking/store.h"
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
// The record of the scripted won game, built from its whole input by recordOf; the `false` is the
// same argument the variants pass as their `terminal`. Tests enter it, or hand it to keepReplayed,
// wherever they need a game that clears.
std::string wonRecord() { return recordOf(wonInput(), false); }

// Each test runs once per StoreKind, each run with its own temporary directory and store. The
// order inside a test matters: SetUp makes the store place, keepReplayed may then write to the
// store directly, and only then does start() launch the server that reads it.
class RankingServerTest : public testing::TestWithParam<StoreKind> {
 protected:
  // `why` is filled only when this kind of store cannot be made here. The test is then skipped,
  // not failed, and place_ stays null, so no test body runs without a store.
  void SetUp() override {
    std::string why;
    place_ = GetParam().make(directory_.path().string(), why);
    if (!place_) GTEST_SKIP() << why;
  }

  // The one address both the server's --database and ranking::openStore take, so entries written
  // by keepReplayed and by the server land in the same store.
  std::string database() { return place_->address(); }

  // The default of 1000 entries a minute keeps the many posts of one test clear of the rate limit.
  // Passing arguments replaces that default entirely; the --site test, for one, runs without it.
  // The new server is built before the assignment destroys the old one, so for a moment both run
  // on the one store. Tests that need the old one gone first reset server_ or kill it.
  RankingServer& start(const std::vector<std::string>& arguments = {"--per-minute", "1000"}) {
    server_ = std::make_unique<RankingServer>(database(), arguments);
    return *server_;
  }

  // One HTTP answer reduced to what the tests check. status is -1 when no answer came at all (see
  // answerOf). Each header field holds an empty string when its header was not sent.
  struct Answer {
    int status = 0;
    std::string body;
    std::string retryAfter;
    std::string contentType;
    std::string policy;
  };

  // A fresh client for each request, so no connection state carries from one request to the next.
  Answer get(const std::string& path) {
    httplib::Client client = server_->client();
    return answerOf(client.Get(path));
  }
  // /healthz once it answers `status`: its answer comes from a probe of the
  // store made every second or so, so a change shows within a few seconds.
  Answer healthOnceIt(int status) {
    // The do-while sends at least one request even if the deadline has already passed. Polling
    // runs every 100 ms for up to 10 seconds.
    Answer health;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      health = get("/healthz");
      if (health.status == status) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    // The last answer comes back even when it never reached `status`, so the caller's EXPECT
    // reports the status actually seen instead of a timeout.
    return health;
  }
  // Every entry goes to the same address. The content type tells the JSON form from the multipart
  // form, and the server answers the first with JSON and the second with an HTML page.
  Answer post(const std::string& body, const std::string& type = "application/json") {
    httplib::Client client = server_->client();
    return answerOf(client.Post("/~hakoniwa/entries", body, type));
  }
  Answer postForm(const httplib::MultipartFormDataItems& items) {
    httplib::Client client = server_->client();
    return answerOf(client.Post("/~hakoniwa/entries", items));
  }
  // A claim: a score with its password.
  Answer enter(const std::string& name, std::int32_t score) {
    // passwordOf gives the password that matches the score, so this is a claim the server accepts
    // unless its name or a duplicate refuses it.
    return post(json{{"name", name}, {"score", score}, {"password", passwordOf(score)}}.dump());
  }
  Answer enterRecord(const std::string& name, const std::string& record) {
    // The raw record travels as a base64 string in the JSON "record" field.
    return post(json{{"name", name}, {"record", toBase64(record)}}.dump());
  }
  // Replayed entries of the scores given, each of a game of its own, put in
  // the store before the server starts (the games a test can play all score
  // 13): as the ranking holds them, whatever the record.
  void keepReplayed(const std::vector<std::pair<std::string, std::int32_t>>& entries,
                    std::int64_t when = ranking::secondsNow()) {
    // This writes to the store itself while no server runs, so the ranking already holds these
    // entries when a server starts. The timestamp `when` sets which month's board an entry falls
    // in; its default is read anew at each call.
    std::unique_ptr<ranking::Store> store = ranking::openStore(database());
    // Shared by every test in the process, so every key made here stays distinct across tests and
    // across several calls in one test.
    static int games = 0;
    for (const auto& [name, score] : entries) {
      ranking::NewEntry entry;
      entry.name = name;
      entry.score = score;
      entry.password = passwordOf(score);
      // The fixed in-game date is never checked by the tests that use these entries.
      entry.year = 2, entry.month = 3, entry.week = 4;
      entry.proof = ranking::Proof::replayed;
      // A distinct key makes each entry a game of its own. The store's `existing` flag reports an
      // entry that was already there, and the assertion below rejects that.
      entry.key = "a game of its own " + std::to_string(++games);
      // Bytes of its own too, as every game's record has: a record the
      // ranking holds is answered 409 when it is sent again.
      entry.record = wonRecord() + "\r\n" + entry.key;
      // An ASSERT inside a void helper returns only from keepReplayed. The calling test goes on,
      // but the failure is already recorded.
      ASSERT_FALSE(store->add(entry, when).existing);
    }
  }
  // A whole board ("all" or "password"), read through the JSON pages.
  std::vector<json> everyEntry(const std::string& board = "all") {
    // The board given is the JSON board's name, so "password" here reads what the pages call the
    // claims board.
    std::vector<json> entries;
    const std::string listing = "/~hakoniwa/entries.json?board=" + board;
    std::string path = listing;
    for (;;) {
      const Answer answer = get(path);
      // EXPECT rather than ASSERT, so parsing goes on. A body that is not JSON then throws from
      // json::parse, and that fails the test.
      EXPECT_EQ(answer.status, 200) << answer.body;
      const json page = json::parse(answer.body);
      for (const json& entry : page["entries"]) entries.push_back(entry);
      // A null "next" marks the last page. Otherwise its cursor is sent back as `after` to fetch
      // the following page.
      if (page["next"].is_null()) return entries;
      path = listing + "&after=" + page["next"].get<std::string>();
    }
  }

  static Answer answerOf(const httplib::Result& result) {
    // An httplib::Result that converts to false carries no response, as when the connection failed
    // or timed out. The error's text becomes the body so failure messages show it.
    if (!result) return {-1, "no answer: " + httplib::to_string(result.error()), {}, {}, {}};
    // The header values come in the same order as the fields of Answer.
    return {result->status, result->body, result->get_header_value("Retry-After"),
            result->get_header_value("Content-Type"),
            result->get_header_value("Content-Security-Policy")};
  }

  // Members are destroyed in reverse order: the server is stopped first, then the store place is
  // dropped, and only then is the directory holding them removed.
  TestDirectory directory_;
  std::unique_ptr<StorePlace> place_;
  std::unique_ptr<RankingServer> server_;
};

// The 201 answer and the entry read back from the listing must match in every field, so the
// listing serves exactly what the entry answered.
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
  EXPECT_EQ(entry["board"], "all");
  EXPECT_TRUE(entry["id"].is_number_integer());
  EXPECT_TRUE(entry["entered"].is_string());
  const std::vector<json> listed = everyEntry();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], entry);
}

TEST_P(RankingServerTest, APageOrAScoreWithItsPasswordIsEnteredAsPasswordOnly) {
  start();
  // The clearing page of the scripted won game, as the game saves it.
  const std::string page = expectedPage({"         13", "KN848880  ", 1, 5, 3, PageEnd::clearing});
  Answer answer = post(json{{"name", "page"}, {"page", toBase64(page)}}.dump());
  ASSERT_EQ(answer.status, 201) << answer.body;
  EXPECT_EQ(json::parse(answer.body)["proof"], "password only");
  EXPECT_EQ(json::parse(answer.body)["board"], "password");
  EXPECT_EQ(json::parse(answer.body)["score"], 13);
  EXPECT_EQ(json::parse(answer.body)["date"], "1年目 5月 3週目");

  // The lowercase password is accepted and stored in capitals. With no page or record behind it,
  // the entry has a null date.
  answer = post(json{{"name", "typed"}, {"score", 13}, {"password", "kn848880"}}.dump());
  ASSERT_EQ(answer.status, 201) << answer.body;
  EXPECT_TRUE(json::parse(answer.body)["date"].is_null());
  EXPECT_EQ(json::parse(answer.body)["password"], "KN848880");
  // Rank 1 although the page's 13 was entered first: equal scores share a rank.
  EXPECT_EQ(json::parse(answer.body)["rank"], 1);
  EXPECT_EQ(everyEntry("password").size(), 2u);
  // Neither kind of password entry ever reaches the replayed board.
  EXPECT_TRUE(everyEntry().empty());
}

TEST_P(RankingServerTest, EachBadInputIsRefusedWithWordsAndStoresNothing) {
  start();
  // Flipping the 0x20 bit of the first byte changes one bit and leaves the length alone, so only
  // the replay can tell the record has been altered.
  std::string edited = wonRecord();
  edited[0] = static_cast<char>(edited[0] ^ 0x20);
  const std::string won = wonRecord();
  const std::string truncated = won.substr(0, won.size() / 2);
  const std::string lost = recordOf(losingGame(), false);
  // An unfinished JSON prefix that each case completes. Its first 15 characters, `{"name": "ok",
  // `, begin the page cases instead.
  const std::string withRecord = R"({"name": "ok", "record": ")";
  const struct {
    const char* what;
    std::string body;
    int status;
    const char* words;
  } cases[] = {
      {"body over the limit", std::string(ranking::kLargestBody + 1, ' '), 413,
       "body is larger than"},
      {"record over the record limit",
       withRecord + toBase64(std::string(kLargestRecord + 1, '1')) + "\"}", 422,
       "larger than any record"},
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
           toBase64(expectedPage({"         14", "KN848880  ", 1, 5, 3, PageEnd::clearing})) +
           "\"}",
       422, "does not match"},
      {"not a page", withRecord.substr(0, 15) + "\"page\": \"" + toBase64("<html></html>") + "\"}",
       422, "not a high-score page"},
      {"edited record", withRecord + toBase64(edited) + "\"}", 422, "cannot be replayed"},
      {"truncated record", withRecord + toBase64(truncated) + "\"}", 422, "never reached the goal"},
      {"never cleared", withRecord + toBase64(lost) + "\"}", 422, "never reached the goal"},
  };
  // The cases run one after another against one server, so each must leave the store unchanged for
  // the checks below.
  for (const auto& item : cases) {
    const Answer answer = post(item.body);
    EXPECT_EQ(answer.status, item.status) << item.what << ": " << answer.body;
    EXPECT_EQ(answer.contentType, "application/json") << item.what;
    json words;
    // Parsing is attempted only when an answer came. With allow_exceptions off, a body that is not
    // JSON gives a discarded value, so the ASSERT below fails instead of throwing.
    if (answer.status > 0) words = json::parse(answer.body, nullptr, false);
    ASSERT_TRUE(words.is_object()) << item.what << ": " << answer.body;
    // value() gives "" when "error" is missing, and finding the expected words in "" then fails.
    EXPECT_NE(words.value("error", "").find(item.words), std::string::npos)
        << item.what << ": " << answer.body;
  }
  EXPECT_TRUE(everyEntry().empty());
  EXPECT_TRUE(everyEntry("password").empty());
  // The server still serves: a good entry goes in after them all.
  EXPECT_EQ(enter("after", 13).status, 201);
}

// The won game in every form that plays the same weeks: each later entry of
// it, whatever its bytes, is answered 409 with the first; another won game
// is an entry of its own.
TEST_P(RankingServerTest, OneGameIsOneEntryWhateverBytesItComesIn) {
  // The 409 body names the id and name of the entry kept first, and carries that entry exactly as
  // the 201 answer gave it.
  start();
  const Answer first = enterRecord("first", wonRecord());
  ASSERT_EQ(first.status, 201) << first.body;
  const json kept = json::parse(first.body);
  const std::string named = "this game was entered before, as entry " +
                            std::to_string(kept["id"].get<int>()) + " under the name \"first\"";
  for (const GameVariant& variant : sameWonGame()) {
    const Answer again = enterRecord("copy", recordOf(variant.input, variant.terminal));
    EXPECT_EQ(again.status, 409) << variant.what << ": " << again.body;
    const json answer = json::parse(again.body, nullptr, false);
    EXPECT_EQ(answer.value("error", ""), named) << variant.what;
    EXPECT_EQ(answer.value("entry", json()), kept) << variant.what;
  }
  // Two other won games, each played differently, are new games, so they make three entries along
  // with the first.
  const Answer other = enterRecord("other", recordOf(otherWonGame(1), false));
  EXPECT_EQ(other.status, 201) << other.body;
  const Answer later = enterRecord("later", recordOf(laterWinningWeeks() + "5\n", false));
  EXPECT_EQ(later.status, 201) << later.body;
  EXPECT_EQ(everyEntry().size(), 3u);
  // Through the form too, as a page.
  const Answer form = postForm({{"name", "form", "", ""},
                                {"record", recordOf(sameWonGame()[2].input, false), "game.rec",
                                 "application/octet-stream"}});
  EXPECT_EQ(form.status, 409);
  EXPECT_NE(form.body.find("this game was entered before, as entry"), std::string::npos)
      << form.body;
}

// A claim is entered once a name and a score, on the claims' board alone; a
// claim of the largest score stands there and nowhere else.
TEST_P(RankingServerTest, ClaimsStandApartFromTheReplayedGames) {
  start();
  ASSERT_EQ(enterRecord("player", wonRecord()).status, 201);
  // The largest 32-bit score is accepted as a claim.
  constexpr std::int32_t kLargest = 2'147'483'647;
  const Answer claimed = enter("boaster", kLargest);
  ASSERT_EQ(claimed.status, 201) << claimed.body;
  EXPECT_EQ(json::parse(claimed.body)["rank"], 1);
  // The same name and score again is a duplicate claim and is answered 409; the same name with 14
  // is a new claim.
  const Answer again = enter("boaster", kLargest);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(json::parse(again.body)["error"],
            "this score was claimed before, as entry " +
                std::to_string(json::parse(claimed.body)["id"].get<int>()) +
                " under the name \"boaster\"");
  ASSERT_EQ(enter("boaster", 14).status, 201);
  ASSERT_EQ(enter("modest", 13).status, 201);

  const std::vector<json> proved = everyEntry();
  ASSERT_EQ(proved.size(), 1u);
  EXPECT_EQ(proved[0]["name"], "player");
  EXPECT_EQ(proved[0]["rank"], 1);
  // The month board holds only the replayed game: claims appear on no board but their own.
  EXPECT_EQ(json::parse(get("/~hakoniwa/entries.json?board=month").body)["entries"].size(), 1u);
  std::vector<std::string> claims;
  for (const json& entry : everyEntry("password")) {
    EXPECT_EQ(entry["proof"], "password only");
    EXPECT_EQ(entry["board"], "password");
    claims.push_back(entry["name"].get<std::string>() + ":" +
                     std::to_string(entry["score"].get<int>()) + ":" +
                     std::to_string(entry["rank"].get<int>()));
  }
  // Ranked by score: the largest claim first, then 14, then 13.
  EXPECT_EQ(claims,
            (std::vector<std::string>{"boaster:2147483647:1", "boaster:14:2", "modest:13:3"}));

  // The pages: the ranking, the extra page and the search show the game
  // alone; the claims' page shows the claims, says what they are worth and
  // is linked from every page.
  for (const char* path : {"/~hakoniwa/index.htm", "/~hakoniwa/index.htm?board=month",
                           "/~hakoniwa/extra/", "/~hakoniwa/search?name=boaster"}) {
    // Neither the largest score nor the boaster's name cell may appear on any page but the claims
    // page, and every page must link to it.
    const Answer page = get(path);
    EXPECT_EQ(page.status, 200) << path;
    EXPECT_EQ(page.body.find("2147483647"), std::string::npos) << path;
    EXPECT_EQ(page.body.find("<td>boaster</td>"), std::string::npos) << path;
    EXPECT_NE(page.body.find("href=\"/~hakoniwa/claims.htm\""), std::string::npos) << path;
  }
  EXPECT_NE(get("/~hakoniwa/index.htm").body.find("<td>player</td>"), std::string::npos);
  const Answer page = get("/~hakoniwa/claims.htm");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("only as true as its sender"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("<td>boaster</td><td class=\"number\">2147483647</td>"),
            std::string::npos)
      << page.body;
  EXPECT_EQ(page.body.find("<td>player</td>"), std::string::npos);
  // The index page with board=password is the claims page itself.
  EXPECT_EQ(get("/~hakoniwa/index.htm?board=password").body, page.body);
  // In JSON the claims board is only reachable as "password"; "claims" is an unknown board.
  EXPECT_EQ(get("/~hakoniwa/entries.json?board=claims").status, 400);

  // The form says which board each kind of entry goes to, and the answer
  // where it went.
  const Answer form = get("/~hakoniwa/enter.htm");
  EXPECT_NE(form.body.find("pakupaku --record game.rec"), std::string::npos);
  EXPECT_NE(form.body.find("A score and its password: the claims board <span lang=\"ja\">"),
            std::string::npos);
  // A score and password sent through the form enter as a claim, and the HTML answer links to the
  // claims board.
  const Answer typed = postForm(
      {{"name", "typed", "", ""}, {"score", "20", "", ""}, {"password", passwordOf(20), "", ""}});
  EXPECT_EQ(typed.status, 201);
  EXPECT_NE(typed.body.find("entered on the <a href=\"/~hakoniwa/claims.htm\">claims board</a>"),
            std::string::npos)
      << typed.body;
  const Answer replayed = postForm(
      {{"name", "form", "", ""},
       {"record", recordOf(otherWonGame(2), false), "game.rec", "application/octet-stream"}});
  EXPECT_EQ(replayed.status, 201);
  EXPECT_NE(replayed.body.find("replayed and entered in the <a href=\"/~hakoniwa/index.htm\">"),
            std::string::npos)
      << replayed.body;
}

TEST_P(RankingServerTest, TwoServersOnOneStoreKeepARecordOnceAndAgreeOnRanksAndPages) {
  // A second server on the same store: the duplicate check and the ranks must hold across
  // processes, not just inside one.
  start();
  RankingServer other(database(), {"--per-minute", "1000"});
  RankingServer* servers[] = {server_.get(), &other};
  // at % 2 sends even-numbered requests to the first server and odd ones to the second.
  auto postTo = [&](int at, const json& body) {
    httplib::Client client = servers[at % 2]->client();
    return answerOf(client.Post("/~hakoniwa/entries", body.dump(), "application/json"));
  };
  // The same record to both servers at once, by two clients each.
  constexpr int kClients = 4;
  // Sized before the threads start, so each thread writes only its own slot and the vector never
  // reallocates while they run.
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
  // Of the four simultaneous posts of one record, exactly one may be entered; the other three get
  // 409 with that same entry.
  ASSERT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1)
      << testing::PrintToString(statuses);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), kClients - 1);
  for (const Answer& answer : answers) {
    if (answer.status == 409) {
      EXPECT_EQ(json::parse(answer.body)["entry"], kept);
    }
  }
  // Claims made at once through one server or the other: 30, 10, 20, 30
  // and 10, each under a name of its own, and one of them twice.
  constexpr std::int32_t kScores[] = {30, 10, 20, 30, 10, 20};
  // Each thread writes only its own index, the same way as the answers above.
  std::vector<int> entered(std::size(kScores));
  clients.clear();
  for (std::size_t at = 0; at < std::size(kScores); ++at) {
    clients.emplace_back([&, at] {
      const std::int32_t score = kScores[at];
      // Index 5 reuses the name "s2" of index 2 with the same score 20, so it is the one repeated
      // claim: five answers of 201 and one of 409.
      const std::string name = at == 5 ? "s2" : "s" + std::to_string(at);
      entered[at] = postTo(static_cast<int>(at),
                           {{"name", name}, {"score", score}, {"password", passwordOf(score)}})
                        .status;
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(std::count(entered.begin(), entered.end(), 201), 5) << testing::PrintToString(entered);
  EXPECT_EQ(std::count(entered.begin(), entered.end(), 409), 1) << testing::PrintToString(entered);
  std::vector<std::string> listings;
  std::vector<std::string> pages;
  for (RankingServer* server : servers) {
    httplib::Client client = server->client();
    // Both servers must give byte-identical listings and pages. pages holds, per server, the
    // claims page and then the index page.
    listings.push_back(answerOf(client.Get("/~hakoniwa/entries.json?board=password")).body);
    pages.push_back(answerOf(client.Get("/~hakoniwa/claims.htm")).body);
    pages.push_back(answerOf(client.Get("/~hakoniwa/index.htm")).body);
  }
  EXPECT_EQ(listings[0], listings[1]);
  EXPECT_EQ(pages[0], pages[2]);
  EXPECT_EQ(pages[1], pages[3]);
  std::vector<std::string> ranked;
  const json listing = json::parse(listings[0]);
  for (const json& entry : listing["entries"]) {
    ranked.push_back(std::to_string(entry["score"].get<int>()) + ":" +
                     std::to_string(entry["rank"].get<int>()));
  }
  // Competition ranking: the two 30s share rank 1, so 20 is third; the two 10s share rank 4.
  EXPECT_EQ(ranked, (std::vector<std::string>{"30:1", "30:1", "20:3", "10:4", "10:4"}));
}

TEST_P(RankingServerTest, TheHealthAddressAnswers200WhileTheStoreAnswers) {
  start();
  const Answer healthy = get("/healthz");
  EXPECT_EQ(healthy.status, 200);
  // The health answer is plain text, not JSON.
  EXPECT_EQ(healthy.body, "the ranking is served\n");
}

TEST_P(RankingServerTest,
       ADatabaseServerThatDropsItsConnectionsIsReachedAgainAndOneGoneAnswers503) {
  // A store of its own files has no separate database server to drop connections or to vanish.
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
  EXPECT_EQ(everyEntry("password").size(), 2u);
  // The database gone: every answer says so.
  place_.reset();
  const struct {
    const char* path;
    const char* words;
  } asked[] = {{"/healthz", "the ranking cannot take entries just now"},
               {"/~hakoniwa/index.htm", "the ranking cannot be reached just now"}};
  for (const auto& [path, words] : asked) {
    // /healthz reflects a probe made every second or so, so it is polled until it turns to 503.
    // The page reads the store on each request and is asked only once.
    const Answer gone = std::string_view(path) == "/healthz" ? healthOnceIt(503) : get(path);
    EXPECT_EQ(gone.status, 503) << path;
    EXPECT_NE(gone.body.find(words), std::string::npos) << gone.body;
  }
  const Answer refused = enter("lost", 40);
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(json::parse(refused.body)["error"], "the ranking cannot take entries just now")
      << refused.body;
  // The store's own words, which name the database's address, go to the
  // log, not to clients.
  EXPECT_NE(server_->log().find("store failure: "), std::string::npos) << server_->log();
}

TEST_P(RankingServerTest, MoreEntriesFromOneAddressThanAMinuteAllowsWaitForRetryAfter) {
  // Two attempts a minute from this client's address.
  start({"--per-minute", "2"});
  EXPECT_EQ(enter("a", 13).status, 201);
  EXPECT_EQ(post("not even JSON").status, 400);  // an attempt counts too
  const Answer refused = enter("c", 13);
  EXPECT_EQ(refused.status, 429);
  // An empty Retry-After becomes 0 so the EXPECT_GE below fails cleanly instead of stoi throwing.
  // A present header must give 1 to 60 seconds.
  const int wait = std::stoi(refused.retryAfter.empty() ? "0" : refused.retryAfter);
  EXPECT_GE(wait, 1);
  EXPECT_LE(wait, 60);
  EXPECT_NE(json::parse(refused.body)["error"].get<std::string>().find("too many"),
            std::string::npos);
  // Only the first claim was stored: the bad body used an attempt but stored nothing.
  EXPECT_EQ(everyEntry("password").size(), 1u);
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
  // A score without its password is answered 400, as a missing field is in JSON.
  answer = postForm({{"name", "form", "", ""}, {"score", "13", "", ""}});
  EXPECT_EQ(answer.status, 400);
  EXPECT_NE(answer.body.find("without its password"), std::string::npos) << answer.body;
  answer =
      postForm({{"name", "", "", ""}, {"score", "13", "", ""}, {"password", "KN848880", "", ""}});
  EXPECT_EQ(answer.status, 422);
  EXPECT_NE(answer.body.find("the name is empty"), std::string::npos) << answer.body;
  // The name's bytes are not UTF-8; through the form that is a 422 refusal of the name, not a 400.
  answer = postForm(
      {{"name", "\x82\xa8", "", ""}, {"score", "13", "", ""}, {"password", "KN848880", "", ""}});
  EXPECT_EQ(answer.status, 422);
  EXPECT_NE(answer.body.find("not UTF-8"), std::string::npos) << answer.body;
  // Only the record entered at the start is stored.
  EXPECT_EQ(everyEntry().size(), 1u);
  const Answer form = get("/~hakoniwa/enter.htm");
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("enctype=\"multipart/form-data\""), std::string::npos);
}

// A record as large as a replay takes goes in whole both ways: in base64
// in JSON, and as a file in the form. Two different won games, padded with
// bytes the game never reads.
TEST_P(RankingServerTest, ARecordOfTheWholeRecordLimitIsEnteredThroughJsonAndTheForm) {
  start();
  // Pads a game's input with newlines until its record is exactly kLargestRecord bytes. This holds
  // only if each added newline adds one byte to the record, which the EXPECT checks.
  auto padded = [](const std::string& input) {
    const std::size_t room =
        static_cast<std::size_t>(kLargestRecord) - recordOf(input, false).size();
    std::string record = recordOf(input + std::string(room, '\n'), false);
    EXPECT_EQ(record.size(), static_cast<std::size_t>(kLargestRecord));
    return record;
  };
  // Two different games are padded, because the same game entered twice would be answered 409.
  const Answer base64 =
      post(json{{"name", "json"}, {"record", toBase64(padded(wonInput()))}}.dump());
  EXPECT_EQ(base64.status, 201) << base64.body;
  const Answer form = postForm(
      {{"name", "form", "", ""},
       {"record", padded(laterWinningWeeks() + "5\n"), "game.rec", "application/octet-stream"}});
  EXPECT_EQ(form.status, 201) << form.body;
  EXPECT_EQ(everyEntry().size(), 2u);
}

// 55 claims: scores 100 down to 46, with ties in pairs from 60 down. The
// claims' board goes by pages as the ranking's boards do.
TEST_P(RankingServerTest, TheBoardGoesFiftyAPageWithLinksBothWays) {
  start();
  std::vector<std::int32_t> scores;
  // 100 down to 61 is 40 claims. 60 down to 54, twice each, adds 14, and one 53 makes 55.
  for (std::int32_t score = 100; score > 60; --score) scores.push_back(score);  // 40 entries
  for (std::int32_t score = 60; score > 53; --score) scores.insert(scores.end(), {score, score});
  scores.push_back(53);
  for (std::size_t at = 0; at < scores.size(); ++at) {
    ASSERT_EQ(enter("p" + std::to_string(at), scores[at]).status, 201);
  }
  ASSERT_EQ(scores.size(), 55u);
  const Answer first = get("/~hakoniwa/entries.json?board=password");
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
      get("/~hakoniwa/entries.json?board=password&after=" + page["next"].get<std::string>());
  const json rest = json::parse(second.body);
  ASSERT_EQ(rest["entries"].size(), 5u);
  EXPECT_EQ(rest["entries"][0]["score"], 55);
  // The second page starts at index 50: the first 55, named p50, ranked 51. The lone 53 at index
  // 54 ranks 55.
  EXPECT_EQ(rest["entries"][0]["rank"], 51);
  EXPECT_EQ(rest["entries"][0]["name"], "p50");
  EXPECT_EQ(rest["entries"][4]["rank"], 55);
  EXPECT_TRUE(rest["next"].is_null());
  EXPECT_TRUE(page["previous"].is_null());
  // A cursor is the score and the id joined by "-": here the score 55 and the id of the second
  // page's first entry.
  const std::string up = "55-" + std::to_string(rest["entries"][0]["id"].get<int>());
  EXPECT_EQ(rest["previous"], up);
  // Back up from the second page: the first page again, with nothing above it.
  const json upPage = json::parse(get("/~hakoniwa/entries.json?board=password&before=" + up).body);
  // Stepping back with `before` gives the same fifty entries as the first page, with the same next
  // cursor.
  EXPECT_EQ(upPage["entries"], page["entries"]);
  EXPECT_TRUE(upPage["previous"].is_null());
  EXPECT_EQ(upPage["next"], page["next"]);

  // The pages link to each other.
  const Answer top = get("/~hakoniwa/claims.htm");
  EXPECT_EQ(top.status, 200);
  EXPECT_EQ(top.contentType, "text/html; charset=utf-8");
  // The HTML pages carry a Content-Security-Policy that starts from allowing nothing.
  EXPECT_NE(top.policy.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(top.body.find("Previous 50"), std::string::npos);
  const std::string nextLink =
      "href=\"/~hakoniwa/claims.htm?after=" + page["next"].get<std::string>() + "\">Next 50</a>";
  EXPECT_NE(top.body.find(nextLink), std::string::npos) << top.body;
  const Answer bottom = get("/~hakoniwa/claims.htm?after=" + page["next"].get<std::string>());
  EXPECT_EQ(bottom.body.find("Next 50"), std::string::npos);
  EXPECT_NE(bottom.body.find("<td>p54</td>"), std::string::npos);
  const std::string back = "55-" + std::to_string(rest["entries"][0]["id"].get<int>());
  EXPECT_NE(bottom.body.find("claims.htm?before=" + back + "\">Previous 50"), std::string::npos)
      << bottom.body;
  const Answer again = get("/~hakoniwa/claims.htm?before=" + back);
  EXPECT_NE(again.body.find("<td>p0</td>"), std::string::npos);
  EXPECT_NE(again.body.find("<td>p49</td>"), std::string::npos);
  EXPECT_EQ(again.body.find("<td>p50</td>"), std::string::npos);
  EXPECT_EQ(again.body.find("Previous 50"), std::string::npos);

  // Each of these is refused with 400: an unknown board, a cursor without an id, a score that is
  // not a number, a negative score, and before and after together.
  for (const char* wrong : {"/~hakoniwa/entries.json?board=year", "/~hakoniwa/entries.json?after=5",
                            "/~hakoniwa/claims.htm?after=x-1", "/~hakoniwa/claims.htm?before=-1-1",
                            "/~hakoniwa/entries.json?before=1-1&after=1-1"}) {
    EXPECT_EQ(get(wrong).status, 400) << wrong;
  }
}

TEST_P(RankingServerTest, ThisMonthsBoardLeavesOutEarlierMonths) {
  // Four hundred days earlier, so the entry falls in an earlier month and on the all-time board
  // alone.
  keepReplayed({{"last year", 900}}, ranking::secondsNow() - 400 * 86'400);
  start();
  ASSERT_EQ(enterRecord("now", wonRecord()).status, 201);
  const json month = json::parse(get("/~hakoniwa/entries.json?board=month").body);
  ASSERT_EQ(month["entries"].size(), 1u);
  EXPECT_EQ(month["entries"][0]["name"], "now");
  EXPECT_EQ(month["entries"][0]["rank"], 1);
  const json all = json::parse(get("/~hakoniwa/entries.json?board=all").body);
  ASSERT_EQ(all["entries"].size(), 2u);
  // On the all-time board the 900 from last year ranks first, and the new 13 second.
  EXPECT_EQ(all["entries"][1]["rank"], 2);
  EXPECT_NE(get("/~hakoniwa/index.htm?board=month").body.find("<td>now</td>"), std::string::npos);
  EXPECT_EQ(get("/~hakoniwa/index.htm?board=month").body.find("last year"), std::string::npos);
}

// Entries of two months ago, of last month and of this month: each month's
// board holds its own, and links to the months beside it, never beyond this
// one.
TEST_P(RankingServerTest, AnEarlierMonthsBoardIsServedAndLinkedToItsNeighbours) {
  const std::int32_t now = ranking::monthOf(ranking::secondsNow());
  const std::int32_t last = ranking::monthBefore(now);
  const std::int32_t before = ranking::monthBefore(last);
  // Entries a day into the month before last, at the last second of last month, and now: one per
  // month, near the edges of last month.
  keepReplayed({{"two ago", 30}}, ranking::startOfMonth(before) + 86'400);
  keepReplayed({{"last low", 20}, {"last high", 25}}, ranking::startOfMonth(now) - 1);
  keepReplayed({{"this", 10}});
  start();
  const std::string lastText = ranking::monthText(last);
  // The months of a board are given in the form monthText produces.
  const json board = json::parse(get("/~hakoniwa/entries.json?board=month&month=" + lastText).body);
  ASSERT_EQ(board["entries"].size(), 2u) << board;
  // Last month's board orders its two entries by score, 25 above 20.
  EXPECT_EQ(board["entries"][0]["name"], "last high");
  EXPECT_EQ(board["entries"][0]["rank"], 1);
  EXPECT_EQ(board["entries"][1]["name"], "last low");
  const json current =
      json::parse(get("/~hakoniwa/entries.json?board=month&month=" + ranking::monthText(now)).body);
  ASSERT_EQ(current["entries"].size(), 1u);
  EXPECT_EQ(current["entries"][0]["name"], "this");

  const Answer page = get("/~hakoniwa/index.htm?board=month&month=" + lastText);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<td>last high</td>"), std::string::npos);
  EXPECT_EQ(page.body.find("<td>this</td>"), std::string::npos);
  EXPECT_EQ(page.body.find("<td>two ago</td>"), std::string::npos);
  EXPECT_NE(page.body.find(lastText), std::string::npos);
  // The link to the month before last goes through the HTML attribute, so its & is written as
  // &amp;.
  const std::string earlier =
      "href=\"/~hakoniwa/index.htm?board=month&amp;month=" + ranking::monthText(before) + "\">";
  EXPECT_NE(page.body.find(earlier), std::string::npos) << page.body;
  // Last month's Next link goes to the plain month board, which is this month's.
  EXPECT_NE(page.body.find("href=\"/~hakoniwa/index.htm?board=month\">Next month"),
            std::string::npos)
      << page.body;
  const Answer thisMonth = get("/~hakoniwa/index.htm?board=month");
  EXPECT_NE(thisMonth.body.find("month=" + lastText + "\">Previous month"), std::string::npos)
      << thisMonth.body;
  EXPECT_EQ(thisMonth.body.find("Next month"), std::string::npos);
  // 1970-01 is the earliest month the server takes: its board has no Previous link, though it has
  // a Next one.
  const Answer first = get("/~hakoniwa/index.htm?board=month&month=1970-01");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body.find("Previous month"), std::string::npos);
  EXPECT_NE(first.body.find("Next month"), std::string::npos);

  struct Wrong {
    std::string query;
    const char* words;
  };
  // Both addresses answer each of these with 400 and the same words: a month yet to come, a month
  // out of range, a month without two digits, an empty month, and a month with no board or a board
  // other than month.
  const Wrong wrongs[] = {
      {"board=month&month=" + ranking::monthText(ranking::monthAfter(now)), "has not come yet"},
      {"board=month&month=2026-13", "YYYY-MM"},
      {"board=month&month=1969-12", "YYYY-MM"},
      {"board=month&month=2026-1", "YYYY-MM"},
      {"board=month&month=", "YYYY-MM"},
      {"month=" + lastText, "board=month"},
      {"board=all&month=" + lastText, "board=month"},
  };
  for (const Wrong& wrong : wrongs) {
    for (const char* path : {"/~hakoniwa/entries.json?", "/~hakoniwa/index.htm?"}) {
      const Answer answer = get(path + wrong.query);
      EXPECT_EQ(answer.status, 400) << path << wrong.query;
      EXPECT_NE(answer.body.find(wrong.words), std::string::npos) << answer.body;
    }
  }
}

TEST_P(RankingServerTest, OneEntryIsServedByItsNumberWithItsRecord) {
  // A replayed 20 placed first, so the won game's 13 ranks 2.
  keepReplayed({{"above", 20}});
  start();
  const Answer entered = enterRecord("me", wonRecord());
  ASSERT_EQ(entered.status, 201);
  const std::string id = std::to_string(json::parse(entered.body)["id"].get<std::int64_t>());
  const Answer answer = get("/~hakoniwa/entries/" + id + ".json");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.contentType, "application/json");
  const json entry = json::parse(answer.body);
  EXPECT_EQ(entry["name"], "me");
  EXPECT_EQ(entry["rank"], 2);
  EXPECT_EQ(entry["board"], "all");
  // The record comes back as the exact bytes entered.
  EXPECT_EQ(fromBase64(entry["record"].get<std::string>()), wonRecord());
  // Standard base64, padded to a whole number of four characters.
  EXPECT_EQ(entry["record"].get<std::string>().size() % 4, 0u);

  const Answer claimed = enter("claimer", 13);
  const std::string claim = std::to_string(json::parse(claimed.body)["id"].get<std::int64_t>());
  const json claimEntry = json::parse(get("/~hakoniwa/entries/" + claim + ".json").body);
  EXPECT_EQ(claimEntry["board"], "password");
  // A claim has no record, and its entry omits the field rather than sending it empty.
  EXPECT_FALSE(claimEntry.contains("record"));

  // All five are answered 404 with a JSON error: an id no entry has, ids that are not numbers, a
  // negative id, an empty id, and a 19-digit id.
  for (const char* missing :
       {"/~hakoniwa/entries/999.json", "/~hakoniwa/entries/x.json", "/~hakoniwa/entries/-1.json",
        "/~hakoniwa/entries/.json", "/~hakoniwa/entries/1234567890123456789.json"}) {
    const Answer none = get(missing);
    EXPECT_EQ(none.status, 404) << missing;
    EXPECT_EQ(none.contentType, "application/json") << missing;
    EXPECT_TRUE(json::parse(none.body).contains("error")) << missing;
  }
}

TEST_P(RankingServerTest, TheExtraPageListsTheEntriesOfAThousandOrMore) {
  // Scores on each side of 1000, and 1000 itself.
  keepReplayed({{"under", 999}, {"at", 1000}, {"over", 25'000}});
  start();
  // A claim above 1000 still stays off the extra page, which lists replayed games only.
  ASSERT_EQ(enter("claimed", 30'000).status, 201);
  const Answer extra = get("/~hakoniwa/extra/");
  EXPECT_EQ(extra.body.find("<td>claimed</td>"), std::string::npos);
  EXPECT_EQ(extra.status, 200);
  EXPECT_NE(extra.body.find("<td>over</td>"), std::string::npos);
  EXPECT_NE(extra.body.find("<td>at</td>"), std::string::npos);
  EXPECT_EQ(extra.body.find("<td>under</td>"), std::string::npos);
  // The extra page lists by score, highest first.
  EXPECT_LT(extra.body.find("<td>over</td>"), extra.body.find("<td>at</td>"));
}

TEST_P(RankingServerTest, TheNameSearchShowsTheBestEntryBetweenItsNeighbours) {
  std::vector<std::pair<std::string, std::int32_t>> entries;
  // n20 down to n10, eleven entries. The two "me" entries come after them in the same call, so
  // they share its timestamp and rank below the names already holding their scores.
  for (std::int32_t score = 20; score >= 10; --score) {
    entries.emplace_back("n" + std::to_string(score), score);
  }
  entries.emplace_back("me", 12);
  entries.emplace_back("me", 16);
  keepReplayed(entries);
  start();
  // A claim of the name ranks nowhere among the games.
  ASSERT_EQ(enter("me", 99).status, 201);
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
  // Only five entries are shown on each side: n15, n14, n13, n12 and the other "me" fill the five
  // below, so n11 falls outside.
  EXPECT_EQ(found.body.find("<td>n11</td>"), std::string::npos);
  EXPECT_NE(get("/~hakoniwa/search?name=nobody").body.find("No entry has the name"),
            std::string::npos);

  // The same search in JSON: the eleven entries, and which is the best.
  const json around = json::parse(get("/~hakoniwa/entries.json?around=me").body);
  ASSERT_EQ(around["entries"].size(), 11u) << around;
  EXPECT_EQ(around["entries"][0]["name"], "n20");
  EXPECT_EQ(around["entries"][5]["name"], "me");
  EXPECT_EQ(around["entries"][5]["score"], 16);
  EXPECT_EQ(around["best"], around["entries"][5]["id"]);
  EXPECT_EQ(around["entries"][9]["name"], "n12");
  // The last of the window is the second "me", with 12, after n12.
  EXPECT_EQ(around["entries"][10]["score"], 12);
  const json nobody = json::parse(get("/~hakoniwa/entries.json?around=nobody").body);
  EXPECT_TRUE(nobody["entries"].empty());
  EXPECT_TRUE(nobody["best"].is_null());
  // around takes a non-empty name and no board or cursor.
  for (const char* wrong :
       {"/~hakoniwa/entries.json?around=", "/~hakoniwa/entries.json?around=me&board=all",
        "/~hakoniwa/entries.json?around=me&after=1-1"}) {
    EXPECT_EQ(get(wrong).status, 400) << wrong;
  }
}

TEST_P(RankingServerTest, NamesAreStoredAsTypedAndShownEscapedOnEveryPage) {
  const std::string name = "<script>'\"&;--";
  // A score of 1200 puts the name on the extra page too, so every page listed below shows it.
  keepReplayed({{name, 1200}});
  start();
  ASSERT_EQ(enter(name, 1200).status, 201);
  // The apostrophe comes out as &#39;, and every markup character is escaped.
  const std::string escaped = "&lt;script&gt;&#39;&quot;&amp;;--";
  for (const char* path : {"/~hakoniwa/index.htm", "/~hakoniwa/extra/", "/~hakoniwa/claims.htm",
                           "/~hakoniwa/search?name=%3Cscript%3E%27%22%26%3B--"}) {
    const Answer page = get(path);
    EXPECT_NE(page.body.find("<td>" + escaped + "</td>"), std::string::npos) << path << page.body;
    // No page may contain "<script" at all, whether from the name or from the page itself.
    EXPECT_EQ(page.body.find("<script"), std::string::npos) << path;
  }
  // JSON holds the name exactly as sent; escaping is for HTML alone.
  EXPECT_EQ(everyEntry().at(0)["name"], name);
  EXPECT_EQ(everyEntry("password").at(0)["name"], name);
}

TEST_P(RankingServerTest, ANameIsKeptComposedAndFoundHoweverItIsTyped) {
  start();
  // é as one code point, against e followed by a combining acute accent.
  const std::string composed = "Ren\u00e9e";
  const std::string decomposed = "Rene\u0301e";
  ASSERT_EQ(post(json{{"name", decomposed}, {"record", toBase64(wonRecord())}}.dump()).status, 201);
  // A decomposed name is stored composed.
  EXPECT_EQ(everyEntry().at(0)["name"], composed);
  // The search, sent as either percent-encoded form, finds the composed name.
  for (const char* query : {"Ren%C3%A9e", "Rene%CC%81e"}) {
    EXPECT_NE(
        get(std::string("/~hakoniwa/search?name=") + query).body.find("<td>" + composed + "</td>"),
        std::string::npos)
        << query;
  }
}

TEST_P(RankingServerTest, AReplayedEntryShowsItsGameWeekByWeek) {
  start();
  // A name with markup, so the title checked below must show it escaped.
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
  // The game's title puts the name in curly quotes, escaped.
  EXPECT_NE(game.body.find("The game of “&lt;i&gt;”"), std::string::npos);
  // One screen a week: the winning game clears in its 19th.
  std::size_t weeks = 0;
  // Counts each <section>, one per week shown.
  for (std::size_t at = game.body.find("<section>"); at != std::string::npos;
       at = game.body.find("<section>", at + 1)) {
    ++weeks;
  }
  EXPECT_EQ(weeks, 19u);
  // Without the game's page beside it, the server offers neither the game
  // nor watching it there.
  EXPECT_EQ(game.body.find("href=\"/\""), std::string::npos);
  EXPECT_EQ(game.body.find("?watch="), std::string::npos);
  EXPECT_EQ(get("/~hakoniwa/games/99999").status, 404);
}

TEST_P(RankingServerTest, EveryAcknowledgedEntryOutlivesASigkill) {
  start();
  constexpr int kCount = 20;
  // Each claim is acknowledged with 201 before the next is sent. The scores run from 100 to 119.
  for (int at = 0; at < kCount; ++at) {
    ASSERT_EQ(enter("k" + std::to_string(at), 100 + at).status, 201);
  }
  // SIGKILL gives the server no chance to flush or close anything.
  server_->kill();
  start();
  const std::vector<json> entries = everyEntry("password");
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kCount));
  for (int at = 0; at < kCount; ++at) {
    // Listed highest first, so k19 comes first and k0 last.
    EXPECT_EQ(entries[static_cast<std::size_t>(at)]["name"], "k" + std::to_string(kCount - 1 - at));
  }
}

TEST_P(RankingServerTest, AStoreThatCannotWriteAnswers503AndKeepsWhatItAcknowledged) {
  // Here the server process itself writes the store's files, so the file size limit set on it can
  // fill them.
  if (!GetParam().ownFiles) GTEST_SKIP() << "the database server, not this one, writes its files";
  // Files may not grow beyond 256 KiB: the entries fill the store's files
  // after a few dozen.
  server_ = std::make_unique<RankingServer>(
      database(), std::vector<std::string>{"--per-minute", "1000"}, 256 * 1024);
  std::vector<std::string> acknowledged;
  Answer refused;
  // Stops at the first answer other than 201, or after 500 posts. refused.status stays 0 until
  // then.
  for (int at = 0; at < 500 && refused.status == 0; ++at) {
    const std::string name = "f" + std::to_string(at);
    const Answer answer =
        post(json{{"name", name},
                  {"record", toBase64(recordOf(otherWonGame(at) + std::string(2000, '\n'), false))}}
                 .dump());
    if (answer.status == 201) {
      acknowledged.push_back(name);
    } else {
      refused = answer;
    }
  }
  // A full store is answered 503 with the general words, not with the store's own error.
  ASSERT_EQ(refused.status, 503) << refused.body;
  EXPECT_EQ(json::parse(refused.body)["error"], "the ranking cannot take entries just now")
      << refused.body;
  EXPECT_FALSE(acknowledged.empty());
  // Still serving, with every acknowledged entry, then and after a restart.
  EXPECT_EQ(get("/~hakoniwa/index.htm").status, 200);
  // The first round checks the server under the file limit. Each restart uses start()'s defaults,
  // without the limit, and the entries must still all be there.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> listed;
    for (const json& entry : everyEntry()) listed.push_back(entry["name"]);
    std::sort(listed.begin(), listed.end());
    // Both lists are sorted so the order the board lists them in does not matter.
    std::sort(acknowledged.begin(), acknowledged.end());
    EXPECT_EQ(listed, acknowledged);
    server_.reset();
    start();
  }
}

TEST_P(RankingServerTest, RemoveTakesOneEntryOutAndBarsItsGameUntilAskedOtherwise) {
  start();
  ASSERT_EQ(enterRecord("stays", recordOf(otherWonGame(1), false)).status, 201);
  const int id = json::parse(enterRecord("goes", wonRecord()).body)["id"];
  const int claim = json::parse(enter("claims", 30).body)["id"];
  const std::string number = std::to_string(id);
  // The server is stopped before `remove` runs against the same store.
  server_.reset();
  auto remove = [&](const std::vector<std::string>& arguments) {
    // remove is a subcommand run against the store directly. It takes the entry's id, and with
    // --allow-again also lifts the bar on its game.
    std::vector<std::string> all = {"--database", database(), "remove"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runRanking(all);
  };
  RankingRun run = remove({number});
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output, "removed entry " + number + "; its game may not be entered again (remove " +
                            number + " --allow-again lifts that)\n");
  // A second removal finds no entry: status 1 and the message on standard error.
  run = remove({number});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, "pakupaku-ranking: there is no entry " + number + "\n");
  EXPECT_EQ(remove({std::to_string(claim)}).status, 0);

  // The game, in any of its forms, and the claim are barred.
  start();
  std::vector<json> entries = everyEntry();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["name"], "stays");
  EXPECT_EQ(entries[0]["rank"], 1);
  EXPECT_TRUE(everyEntry("password").empty());
  // Two other forms of the removed game are barred too, each naming the removed entry's number.
  for (const GameVariant& variant : {sameWonGame()[0], sameWonGame()[4]}) {
    const Answer barred = enterRecord("back", recordOf(variant.input, variant.terminal));
    EXPECT_EQ(barred.status, 409) << variant.what;
    EXPECT_EQ(json::parse(barred.body)["error"],
              "this game was removed from the ranking (it was "
              "entry " +
                  number + ") and may not be entered again");
  }
  // The removed claim's score is barred; any other score is a new claim.
  EXPECT_EQ(enter("claims", 30).status, 409);
  EXPECT_EQ(enter("claims", 31).status, 201);
  server_.reset();

  // Run on an id already removed, --allow-again lifts only the bar.
  run = remove({number, "--allow-again"});
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output,
            "entry " + number + " was removed before; its game may be entered again now\n");
  // With neither the entry nor its bar left, a second run ends with status 1.
  run = remove({number, "--allow-again"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, "pakupaku-ranking: there is no entry " + number +
                           ", and no bar of one removed before\n");
  start();
  const Answer back = enterRecord("back", wonRecord());
  ASSERT_EQ(back.status, 201) << back.body;
  // The claim's bar stays in force: only the game's bar was lifted.
  EXPECT_EQ(enter("claims", 30).status, 409);
  server_.reset();
  // Removed with --allow-again, a game may come back at once.
  const std::string again = std::to_string(json::parse(back.body)["id"].get<int>());
  // Removing with --allow-again bars nothing, and says so in its output.
  run = remove({again, "--allow-again"});
  EXPECT_EQ(run.output, "removed entry " + again + "; its game may be entered again\n");
  start();
  EXPECT_EQ(enterRecord("back again", wonRecord()).status, 201);
}

TEST_P(RankingServerTest, TheSiteFolderIsServedBesideTheRanking) {
  // Written into the test's own directory, which is removed after the server has stopped.
  const std::filesystem::path site = directory_.path() / "site";
  std::filesystem::create_directory(site);
  std::ofstream(site / "index.html") << "<p>the page</p>";
  std::ofstream(site / "pakupaku.wasm") << "wasm";
  // Passing --site replaces start()'s default arguments, so this server runs without --per-minute.
  start({"--site", site.string()});
  const Answer page = get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<p>the page</p>");
  // The .wasm file is served with the WebAssembly content type.
  EXPECT_EQ(get("/pakupaku.wasm").contentType, "application/wasm");
  EXPECT_EQ(get("/~hakoniwa/index.htm").status, 200);
  // A file missing from the folder is 404, while the ranking's own addresses are still served.
  EXPECT_EQ(get("/missing.js").status, 404);
}

// Each test runs once against SQLite and once against PostgreSQL. The parameter's name becomes the
// suffix of the test's name, and SetUp skips a store that cannot be made here.
INSTANTIATE_TEST_SUITE_P(Stores, RankingServerTest, testing::Values(kSqliteStore, kPostgresStore),
                         [](const testing::TestParamInfo<StoreKind>& kind) {
                           return std::string(kind.param.name);
                         });

TEST(RankingServerCommandLine, AUsageErrorSaysWhatIsWrongAndEndsWithStatusTwo) {
  // A usage error ends with status 2 and writes to standard error.
  const RankingRun run = runRanking({"--listen", "nowhere"});
  EXPECT_EQ(run.status, 2);
  // rfind from position 0 only checks that the error starts with these words, before the usage
  // text.
  EXPECT_EQ(
      run.error.rfind("pakupaku-ranking: --listen \"nowhere\" is not ADDRESS:PORT\nusage: ", 0), 0u)
      << run.error;
  // --help prints the usage on standard output and ends with status 0.
  const RankingRun help = runRanking({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("usage: pakupaku-ranking", 0), 0u);
}

}  // namespace
}  // namespace pakupaku::support
