// A replayed entry's game page over HTTP, on the real server and each store:
// the largest record's game asked for by many clients at once, within the
// server's memory bound; pages split with links between them; the page's
// ETag answered with 304; and a removed entry's page no longer served.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <memory>
#include <thread>

#include "game/replay.h"
#include "long_records.h"
#include "platform/testing/test_directory.h"
#include "ranking/calendar.h"
#include "ranking/game_pages.h"
#include "ranking/open_store.h"
#include "ranking/submission.h"
#include "ranking_server.h"
#include "store_places.h"
#include "support.h"

namespace pakupaku::support {
namespace {

// The server's peak resident size stays under this while 16 clients ask for
// the largest game's page at once (the README's "Host the game and its
// ranking" states it).
constexpr std::uint64_t kPeakMemoryBound = 96 * 1024 * 1024;

class GamePagesServed : public testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    std::string why;
    place_ = GetParam().make(directory_.path().string(), why);
    if (!place_) GTEST_SKIP() << why;
  }

  // Enters `record` under `name` as the server would, before it starts.
  std::string enter(const std::string& name, const std::string& record) {
    ranking::Submission submission;
    submission.kind = ranking::Submission::Kind::record;
    submission.name = name;
    submission.bytes = record;
    const ranking::Checked checked = ranking::checkSubmission(submission);
    if (!checked.entry) {
      ADD_FAILURE() << checked.refusal;
      return {};
    }
    const std::unique_ptr<ranking::Store> store = ranking::openStore(place_->address());
    return std::to_string(store->add(*checked.entry, ranking::secondsNow()).entry.id);
  }

  RankingServer& start() {
    server_ = std::make_unique<RankingServer>(place_->address());
    return *server_;
  }

  httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
    return server_->client().Get(path, headers);
  }

  TestDirectory directory_;
  std::unique_ptr<StorePlace> place_;
  std::unique_ptr<RankingServer> server_;
};

TEST_P(GamePagesServed, TheLargestGameAskedForBy16AtOnceIsMadeOnceWithinTheMemoryBound) {
  const std::string record = largestRecord();
  ASSERT_EQ(record.size(), static_cast<std::size_t>(kLargestRecord));
  const std::string id = enter("largest", record);
  start();
  constexpr int kClients = 16;
  std::barrier together(kClients);
  // Each client's status and page.
  std::vector<std::pair<int, std::string>> answers(kClients);
  std::vector<std::thread> clients;
  for (std::size_t at = 0; at < kClients; ++at) {
    clients.emplace_back([&, at] {
      // The game is made while they wait, which a slow machine (or one
      // built with the sanitizers) takes its time over.
      httplib::Client client = server_->client();
      client.set_read_timeout(std::chrono::seconds(60));
      together.arrive_and_wait();
      const httplib::Result answer = client.Get("/~hakoniwa/games/" + id);
      if (answer) answers[at] = {answer->status, answer->body};
    });
  }
  for (std::thread& client : clients) client.join();
  const std::uint64_t peak = server_->peakMemory();
  for (const auto& [status, body] : answers) {
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, answers[0].second);
  }
  EXPECT_GT(peak, 0u);
  if (!kServerKeepsFreedMemory) {
    EXPECT_LT(peak, kPeakMemoryBound) << peak / 1024 << " KiB";
  }

  // Every page, each within its size, linked to the next, the last one
  // showing the game's end.
  std::string path = "/~hakoniwa/games/" + id;
  int pages = 0;
  std::string last;
  while (!path.empty()) {
    const httplib::Result page = get(path);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200) << path;
    EXPECT_LT(page->body.size(), ranking::kGamePageBytes + 4096) << path;
    ++pages;
    const std::string next = "?page=" + std::to_string(pages + 1);
    path = page->body.find(next + "\">Next page") != std::string::npos
               ? "/~hakoniwa/games/" + id + next
               : "";
    last = page->body;
  }
  EXPECT_GT(pages, 10);
  EXPECT_NE(last.find("Page " + std::to_string(pages) + " of " + std::to_string(pages)),
            std::string::npos);
  EXPECT_EQ(get("/~hakoniwa/games/" + id + "?page=" + std::to_string(pages + 1))->status, 404);
  EXPECT_EQ(get("/~hakoniwa/games/" + id + "?page=0")->status, 404);
  EXPECT_EQ(get("/~hakoniwa/games/" + id + "?page=x")->status, 404);
}

TEST_P(GamePagesServed, APageCarriesItsETagAndAClientThatHasItGets304) {
  const std::string id = enter("tagged", recordOf(winningWeeks() + "5\n", false));
  start();
  const std::string path = "/~hakoniwa/games/" + id;
  const httplib::Result first = get(path);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);
  const std::string tag = first->get_header_value("ETag");
  EXPECT_EQ(tag.size(), 18u) << tag;
  EXPECT_EQ(first->get_header_value("Cache-Control"), "public, max-age=86400");
  EXPECT_EQ(first->body.find("Page 1 of"), std::string::npos);
  for (const std::string& held : {tag, "\"other\", " + tag, "W/" + tag, std::string("*")}) {
    const httplib::Result again = get(path, {{"If-None-Match", held}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304) << held;
    EXPECT_EQ(again->body, "") << held;
    EXPECT_EQ(again->get_header_value("ETag"), tag) << held;
  }
  const httplib::Result changed = get(path, {{"If-None-Match", "\"0000000000000000\""}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, first->body);
}

TEST_P(GamePagesServed, ARemovedEntrysPageIsNoLongerServed) {
  const std::string id = enter("removed", recordOf(winningWeeks() + "5\n", false));
  start();
  const std::string path = "/~hakoniwa/games/" + id;
  ASSERT_EQ(get(path)->status, 200);
  ASSERT_EQ(get(path)->status, 200);  // kept
  const RankingRun removed = runRanking({"--database", place_->address(), "remove", id});
  ASSERT_EQ(removed.status, 0) << removed.error;
  // The kept page goes once the server reads that the board changed, within
  // a second, and never comes back.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (get(path)->status != 404 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (int again = 0; again < 10; ++again) EXPECT_EQ(get(path)->status, 404);
}

INSTANTIATE_TEST_SUITE_P(Stores, GamePagesServed, testing::Values(kSqliteStore, kPostgresStore),
                         [](const testing::TestParamInfo<StoreKind>& kind) {
                           return std::string(kind.param.name);
                         });

}  // namespace
}  // namespace pakupaku::support
