// The entry of a score driven by plain requests against a store in a
// temporary folder, with no socket: what each kind of submission gets back,
// what the store keeps, which records are replayed, and the refusal of a
// record that gets no turn to be replayed.
#include "ranking/enter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/replay.h"
#include "platform/testing/test_directory.h"
#include "ranking/base64.h"
#include "ranking/connection_limits.h"
#include "ranking/open_store.h"
#include "support.h"

namespace pakupaku::ranking {
namespace {

using nlohmann::json;

// The JSON entry of `record` under `name`.
std::string recordPost(const std::string& name, const std::string& record) {
  // The record's raw bytes travel inside the JSON as base64 text.
  return json{{"name", name}, {"record", toBase64(record)}}.dump();
}

// Counts the records replayed and the submissions refused busy.
struct Counting final : LogWatcher {
  // Only replays and busy refusals are counted; access lines and store failures are dropped.
  void access(const AccessLine&) override {}
  void storeFailure() override {}
  // enter reports one replay for each record it checks, so this counts records that reached
  // checkSubmission, whether they were entered or refused.
  void replayed(std::chrono::nanoseconds) override { ++replays; }
  // The comparison adds one only for a submission refused busy, not for other kinds of work.
  void busy(Work work) override { busySubmissions += work == Work::submission; }
  int replays = 0;
  int busySubmissions = 0;
};

// The ranking's store, telling which entry holds a record's very bytes, or
// standing in for a store that cannot tell.
class TellsRecords final : public Store {
 public:
  // With `tells` false, entryWithRecord always answers nothing, so enter finds no earlier entry
  // and replays every record; every other call goes straight to the wrapped store.
  TellsRecords(std::unique_ptr<Store> store, bool tells) : store_(std::move(store)), tells_(tells) {}
  Added add(const NewEntry& entry, std::int64_t now) override { return store_->add(entry, now); }
  std::optional<std::int64_t> entryWithRecord(std::string_view record) override {
    if (!tells_) return std::nullopt;
    return store_->entryWithRecord(record);
  }
  std::vector<Entry> list(const Slice& slice) override { return store_->list(slice); }
  std::vector<Entry> aroundName(const std::string& name, int around) override {
    return store_->aroundName(name, around);
  }
  std::optional<Entry> find(std::int64_t id) override { return store_->find(id); }
  Removal remove(std::int64_t id, bool allowAgain) override {
    return store_->remove(id, allowAgain);
  }
  std::vector<std::int64_t> setAsideWhenOpened() const override {
    return store_->setAsideWhenOpened();
  }
  void check() override { store_->check(); }

 private:
  std::unique_ptr<Store> store_;
  bool tells_;
};

class EnterTest : public testing::Test {
 protected:
  // The limit given to limit_: the sixth entry from one address within a minute is refused.
  static constexpr int kPerMinute = 5;

  // Every request shares this peer unless told otherwise, so all the entries of one test count
  // against the same address's limit.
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

  // Members are built in this order: the store opens a file in directory_, and ranking_ refers to
  // the store, limit, pages and log above it, so none of them may move below ranking_.
  support::TestDirectory directory_;
  std::unique_ptr<Store> store_ = openStore((directory_.path() / "ranking.db").string());
  RateLimit limit_{kPerMinute};
  GamePages pages_;
  std::string logged_;
  Log log_{[this](std::string_view line) { logged_ += line; }, false};
  Ranking ranking_{*store_, limit_, pages_, false, log_, {}};
};

// The password in lower case is the same claim: the second is refused 409, names the first entry's
// id, and the claims board still holds one entry.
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

// The fields are set straight into request.form, which is what submissionOfForm reads; a form is
// answered with a page, as the doctype shows.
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
  // The copy keeps twoNames' method and form Content-Type; only its fields change.
  Request scoreAlone = twoNames;
  scoreAlone.form = {{"name", "a"}, {"score", "13"}};
  // Each case is refused at a different step. Bad JSON, a page beside a claim, two names and a
  // lone score are caught while reading (400). A score of 14 with the password that enters 13
  // passes reading and fails the check (422).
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
  // The address's limit is taken before anything else in enter, so the four repeated claims
  // refused 409 still use up its five; the sixth gets 429, and the board holds only the first.
  for (int entered = 0; entered < kPerMinute; ++entered) enterOne(jsonPost(claim));
  const Response over = enterOne(jsonPost(claim));
  EXPECT_EQ(over.status, 429);
  EXPECT_TRUE(headerOf(over, "Retry-After").has_value());
  EXPECT_EQ(claims().size(), 1u);
  EXPECT_EQ(enterOne(jsonPost(claim, "192.0.2.2")).status, 409);  // another address goes on
}

// A record sent again, byte for byte, is answered as its replay would be
// answered (409, naming the entry that holds the game) by a store that can
// tell, without a replay; a record that differs in any byte is replayed.
TEST(EnterRecordsTest, ARecordEnteredBeforeIsAnsweredWithoutItsReplay) {
  // `later` is the same game with a line after its end, so its bytes differ and no store can find
  // it, yet its replay ends as won's does.
  const std::string won = recordOf(support::winningWeeks() + "5\n", false);
  const std::string later = recordOf(support::winningWeeks() + "5\nnever read\n", false);
  struct Sent {
    const char* what;
    std::string name;
    std::string record;
    int status;
    bool replayedWhenKnown;  // replayed by a store that knows the records
  };
  // Traced replays: a store that cannot tell replays all but the nameless send, whose name is
  // refused before any lookup or turn, four in all. One that can tell also skips the same bytes,
  // found by entryWithRecord and answered 409 at once, three in all.
  const Sent sent[] = {
      {"the first", "ann", won, 201, true},
      {"the same bytes", "bob", won, 409, false},
      {"the same game with bytes after its end", "cy", later, 409, true},
      {"its first half", "dee", won.substr(0, won.size() / 2), 422, true},
      {"the same bytes under a name that is not one", "", won, 422, false},
  };
  // Each answer, from a store that cannot tell and from one that can.
  std::vector<std::pair<int, std::string>> answers[2];
  int replays[2] = {};
  for (const bool knows : {false, true}) {
    support::TestDirectory directory;
    std::unique_ptr<Store> store = openStore((directory.path() / "ranking.db").string());
    store = std::make_unique<TellsRecords>(std::move(store), knows);
    RateLimit limit(100);
    GamePages pages;
    Counting counting;
    Log log([](std::string_view) {}, false, &counting);
    Ranking ranking{*store, limit, pages, false, log, {}};
    for (const Sent& one : sent) {
      Request request;
      request.method = "POST";
      request.headers = {{"Content-Type", "application/json"}};
      request.body = recordPost(one.name, one.record);
      request.peer = "192.0.2.1";
      const int before = counting.replays;
      const Response answer = enter(ranking, request);
      EXPECT_EQ(answer.status, one.status) << one.what << ": " << answer.body;
      if (knows) {
        EXPECT_EQ(counting.replays > before, one.replayedWhenKnown) << one.what;
      }
      answers[knows].emplace_back(answer.status, answer.body);
    }
    replays[knows] = counting.replays;
  }
  // The shortcut saves the replay without changing any status or word of the answers.
  EXPECT_EQ(answers[true], answers[false]);
  EXPECT_EQ(replays[false], 4);
  EXPECT_EQ(replays[true], 3);
  // The second send is refused in the words of a conflict with entry 1, the first one's id in this
  // fresh store.
  EXPECT_EQ(json::parse(answers[true][1].second)["error"],
            "this game was entered before, as entry 1 under the name \"ann\"");
  EXPECT_EQ(json::parse(answers[true][1].second)["entry"]["id"], 1);
}

// With every turn at replaying records taken and no room to wait, a record
// is refused at once with 503, a Retry-After and words; a claim, which
// needs no replay, is entered.
TEST(EnterRecordsTest, ARecordThatGetsNoTurnIsToldToComeBack) {
  support::TestDirectory directory;
  std::unique_ptr<Store> store = openStore((directory.path() / "ranking.db").string());
  RateLimit limit(100);
  GamePages pages;
  Counting counting;
  std::string logged;
  Log log([&](std::string_view line) { logged += line; }, false, &counting);
  Ranking ranking{
      .store = *store, .limit = limit, .pages = pages, .log = log, .frame = {}, .replays{1, 0}};
  auto post = [&](const std::string& body) {
    Request request;
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body;
    request.peer = "192.0.2.1";
    return enter(ranking, request);
  };
  const std::string record = recordPost("ann", recordOf(support::winningWeeks() + "5\n", false));
  {
    // While this turn is held, the record's own take finds none, so enter answers busy at once,
    // before any replay.
    const std::optional<Turns::Turn> taken = ranking.replays.take(std::chrono::seconds(0));
    ASSERT_TRUE(taken);
    const Response busy = post(record);
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(headerOf(busy, "Retry-After"), std::to_string(kBusyRetry.count()));
    EXPECT_EQ(json::parse(busy.body)["error"],
              "the ranking is busy replaying games; try again in " +
                  std::to_string(kBusyRetry.count()) + " seconds");
    // The refusal comes before checkSubmission, so it logs one busy submission and no replay.
    EXPECT_EQ(counting.busySubmissions, 1);
    EXPECT_EQ(counting.replays, 0);
    EXPECT_NE(logged.find("refused (503): the ranking is busy"), std::string::npos) << logged;
    // A claim never asks for a turn, so the held one does not stop it.
    EXPECT_EQ(post(R"({"name": "a", "score": 13, "password": "KN848880"})").status, 201);
  }
  // With the block's turn given back, the same record is replayed and entered, and enter has given
  // its own turn back by the time it answers.
  EXPECT_EQ(post(record).status, 201);
  EXPECT_EQ(ranking.replays.taken(), 0);
}

// Untrusted, the header is ignored. Trusted, the last address of the last X-Forwarded-For header
// counts, trimmed of spaces, and a blank or missing one falls back to the peer.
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
