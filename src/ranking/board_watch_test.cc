// Which boards changed, and the kept answers the routes send, over a store
// in a temporary folder whose generations a stand-in counts as the SQL
// stores do (each add and removal moves its board's): a change another
// writer makes is seen by the next read of the generations, this server's
// own entry at once; a store that cannot be read vouches for nothing; a
// client's cookie newer than what was seen sends its read to the store.
#include "ranking/board_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/testing/test_directory.h"
#include "ranking/enter.h"
#include "ranking/open_store.h"
#include "ranking/routes.h"

namespace pakupaku::ranking {
namespace {

using namespace std::chrono_literals;

// The ranking's store with its generations counted here: each entry kept
// and each removal moves its board's; `failing` makes every read of them
// fail as a store that is down would.
class Counted final : public Store {
 public:
  explicit Counted(std::unique_ptr<Store> store) : store_(std::move(store)) {}
  Added add(const NewEntry& entry, std::int64_t now) override {
    Added added = store_->add(entry, now);
    if (!added.existing && added.barredAs == 0) {
      added.generation = ++(entry.proof == Proof::replayed ? proved : claims);
    }
    return added;
  }
  std::vector<Entry> list(const Slice& slice) override { return store_->list(slice); }
  std::vector<Entry> aroundName(const std::string& name, int around) override {
    return store_->aroundName(name, around);
  }
  std::optional<Entry> find(std::int64_t id) override { return store_->find(id); }
  Generations generations() override {
    if (failing) throw StoreError("the database is down");
    return {proved.load(), claims.load()};
  }
  Removal remove(std::int64_t id, bool allowAgain) override {
    const std::optional<Entry> entry = store_->find(id);
    const Removal removal = store_->remove(id, allowAgain);
    if (removal == Removal::removed) ++(entry->proof == Proof::replayed ? proved : claims);
    return removal;
  }
  std::vector<std::int64_t> setAsideWhenOpened() const override { return {}; }
  void check() override {}

  std::atomic<std::int64_t> proved{0};
  std::atomic<std::int64_t> claims{0};
  std::atomic<bool> failing{false};

 private:
  std::unique_ptr<Store> store_;
};

NewEntry claim(const std::string& name, std::int32_t score) {
  NewEntry entry;
  entry.name = name;
  entry.score = score;
  entry.password = "KN848880";
  entry.key = name + "/" + std::to_string(score);
  return entry;
}

// Waits up to two seconds for `holds`.
template <typename Condition>
bool within(Condition holds) {
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class BoardWatchTest : public testing::Test {
 protected:
  Request get(const std::string& path, std::vector<Field> query = {},
              std::vector<Field> cookies = {}) {
    Request request;
    request.method = "GET";
    request.path = path;
    request.rawPath = path;
    request.query = std::move(query);
    request.cookies = std::move(cookies);
    return request;
  }
  // The request's answer as the server gives it: kept, or made (and kept).
  Response ask(const Request& request) {
    if (std::optional<Response> quick = quickRanking(ranking_, request)) {
      ++quick_;
      return std::move(*quick);
    }
    return answerRanking(ranking_, request);
  }
  static std::string bytesOf(const Response& response) {
    return response.kept ? *response.kept : response.body;
  }

  support::TestDirectory directory_;
  Counted store_{openStore((directory_.path() / "ranking.db").string())};
  BoardWatch watch_{store_, 20ms, 200ms};
  KeptAnswers kept_;
  RateLimit limit_{1000};
  GamePages pages_;
  Log log_{[](std::string_view) {}, false};
  Ranking ranking_{store_, limit_, pages_, false, log_, {}};
  int quick_ = 0;

  void SetUp() override {
    ranking_.kept = &kept_;
    ranking_.watch = &watch_;
  }
};

TEST_F(BoardWatchTest, AChangeAnotherWriterMakesMovesOnlyItsBoardsEpochOnceRead) {
  const Epochs before = watch_.epochs();
  store_.add(claim("ann", 13), 0);
  ASSERT_TRUE(within([&] { return watch_.epochs().claims != before.claims; }));
  EXPECT_EQ(watch_.epochs().proved, before.proved);
  EXPECT_EQ(watch_.seen().claims, 1);
  EXPECT_TRUE(watch_.current());
}

TEST_F(BoardWatchTest, AStoreThatCannotSayItsGenerationsVouchesForNothing) {
  EXPECT_TRUE(watch_.current());
  store_.failing = true;
  ASSERT_TRUE(within([&] { return !watch_.current(); }));
  store_.failing = false;
  EXPECT_TRUE(within([&] { return watch_.current(); }));
}

TEST_F(BoardWatchTest, ACookieNewerThanWhatWasSeenIsBehindAndIsLookedAtOnce) {
  BoardWatch slow(store_, std::chrono::hours(1), std::chrono::hours(1));
  store_.proved = 5;
  const Request newer = get("/", {}, {{std::string(kProvedCookie), "5"}});
  EXPECT_TRUE(slow.behind(newer, drawn::kProved));
  EXPECT_FALSE(slow.behind(newer, drawn::kClaims));
  // Read at once, not an hour later.
  ASSERT_TRUE(within([&] { return slow.seen().proved == 5; }));
  EXPECT_FALSE(slow.behind(newer, drawn::kProved));
  for (const char* value : {"4", "", "x5", "5x", "-9"}) {
    EXPECT_FALSE(slow.behind(get("/", {}, {{std::string(kProvedCookie), value}}), drawn::kBoth))
        << value;
  }
}

TEST_F(BoardWatchTest, AKeptPageIsSentUntilItsBoardChangesAndNeverAfter) {
  store_.add(claim("ann", 13), 0);
  ASSERT_TRUE(within([&] { return watch_.seen().claims == 1; }));
  const Request page = get("/~hakoniwa/claims.htm");
  const Response first = ask(page);
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(quick_, 0);
  const Response again = ask(page);
  EXPECT_EQ(quick_, 1);
  EXPECT_EQ(bytesOf(again), bytesOf(first));
  EXPECT_EQ(headerOf(again, "Cache-Control").value_or(""), "no-cache");
  // The all-time board changing leaves the claims' page standing.
  NewEntry replayed = claim("bob", 20);
  replayed.proof = Proof::replayed;
  store_.add(replayed, 0);
  ASSERT_TRUE(within([&] { return watch_.seen().proved == 1; }));
  ask(page);
  EXPECT_EQ(quick_, 2);
  // Another writer's claim: once the generations are read, the page is made
  // again and shows it.
  store_.add(claim("cat", 30), 0);
  ASSERT_TRUE(within([&] { return watch_.seen().claims == 2; }));
  const Response changed = ask(page);
  EXPECT_EQ(quick_, 2);
  EXPECT_NE(bytesOf(changed).find("cat"), std::string::npos);
  // A store that cannot say its generations: nothing kept is sent.
  store_.failing = true;
  ASSERT_TRUE(within([&] { return !watch_.current(); }));
  ask(page);
  EXPECT_EQ(quick_, 2);
  EXPECT_EQ(kept_.counts().hits, 2u);
  EXPECT_EQ(kept_.counts().misses, 3u);
}

TEST_F(BoardWatchTest, ThisServersOwnEntryIsOnTheNextPageAndItsCookieNamesItsGeneration) {
  const Request page = get("/~hakoniwa/entries.json", {{"board", "password"}});
  ask(page);
  ask(page);
  ASSERT_EQ(quick_, 1);
  Request post;
  post.method = "POST";
  post.path = "/~hakoniwa/entries";
  post.headers = {{"Content-Type", "application/json"}};
  post.body = R"({"name": "dan", "score": 13, "password": "KN848880"})";
  post.peer = "192.0.2.1";
  const Response entered = enter(ranking_, post);
  ASSERT_EQ(entered.status, 201) << entered.body;
  EXPECT_EQ(headerOf(entered, "Set-Cookie").value_or(""),
            "seen-claims=1; Max-Age=30; Path=/~hakoniwa/; SameSite=Strict; HttpOnly");
  // At once, before any read of the generations.
  const Response after = ask(page);
  EXPECT_EQ(quick_, 1);
  EXPECT_NE(bytesOf(after).find("\"dan\""), std::string::npos);
}

TEST_F(BoardWatchTest, AReadWhoseCookieIsAheadIsMadeFromTheStoreAndNotKept) {
  BoardWatch slow(store_, std::chrono::hours(1), std::chrono::hours(1));
  ranking_.watch = &slow;
  const Request page = get("/~hakoniwa/claims.htm");
  ask(page);
  // Another server kept "eve" and told its client generation 1; this one
  // has not read the generations since.
  store_.add(claim("eve", 13), 0);
  const Request ahead = get("/~hakoniwa/claims.htm", {}, {{std::string(kClaimsCookie), "1"}});
  const Response seen = ask(ahead);
  EXPECT_EQ(quick_, 0);
  EXPECT_NE(bytesOf(seen).find("eve"), std::string::npos);
  ASSERT_TRUE(within([&] { return slow.seen().claims == 1; }));
  EXPECT_NE(bytesOf(ask(page)).find("eve"), std::string::npos);
}

}  // namespace
}  // namespace pakupaku::ranking
