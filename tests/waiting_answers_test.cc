// Requests that wait for the database, against the real pakupaku-ranking on
// a loopback port and a PostgreSQL database whose tables another session
// holds locked: the pages that read them wait (their statements, then the
// store's connections), while every other request is still answered at
// once, on connections opened before, whichever thread reads them. The
// answers are compared by their order, not by a clock: the stylesheet asked
// for after the pages must arrive before any of them. More waiting requests
// than the answering threads and their queue hold are refused at once, with
// 503 and Retry-After, rather than queued without end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/test_directory.h"
#include "ranking/connection_limits.h"
#include "ranking_server.h"
#include "raw_client.h"
#include "store_places.h"
#include "table_lock.h"

namespace pakupaku::support {
namespace {

TEST(WaitingAnswers, PagesHeldByTheDatabaseHoldUpNoOtherRequest) {
  TestDirectory directory;
  std::string why;
  const std::unique_ptr<StorePlace> place = kPostgresStore.make(directory.path().string(), why);
  if (!place) GTEST_SKIP() << why;
  RankingServer server(place->address());
  // The ranking's tables are made by the server's first request: another
  // page than those that wait below, which would be sent as kept.
  ASSERT_EQ(server.client().Get("/~hakoniwa/claims.htm")->status, 200);

  // Connections already open, each taken by one of the threads that read
  // connections before any page waits.
  constexpr int kStyleClients = 32;
  std::vector<std::unique_ptr<httplib::Client>> styles;
  for (int at = 0; at < kStyleClients; ++at) {
    styles.push_back(std::make_unique<httplib::Client>("127.0.0.1", server.port()));
    styles.back()->set_keep_alive(true);
    styles.back()->set_read_timeout(std::chrono::seconds(60));
    const httplib::Result style = styles.back()->Get("/~hakoniwa/ranking.css");
    ASSERT_TRUE(style) << httplib::to_string(style.error());
  }

  TableLock lock(place->address());
  ASSERT_EQ(lock.take(), "");
  // More waiting pages than the server has threads reading connections,
  // each on a connection of its own.
  constexpr int kWaitingPages = 32;
  std::atomic<int> pagesAnswered = 0;
  std::vector<std::thread> pages;
  // However the test ends, the lock is released and every page answered.
  struct Finish {
    TableLock& lock;
    std::vector<std::thread>& pages;
    ~Finish() {
      lock.release();
      for (std::thread& page : pages) page.join();
    }
  } finish{lock, pages};
  for (int at = 0; at < kWaitingPages; ++at) {
    pages.emplace_back([&] {
      httplib::Client client = server.client();
      client.set_read_timeout(std::chrono::seconds(60));
      client.Get("/~hakoniwa/index.htm");
      ++pagesAnswered;
    });
  }
  // The store's connections wait on the lock; the other pages wait for one
  // of them, at most the store's bounded wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (lock.waiting() < 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(lock.waiting(), 1) << "no page reached the database";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  for (std::size_t at = 0; at < styles.size(); ++at) {
    const httplib::Result style = styles[at]->Get("/~hakoniwa/ranking.css");
    ASSERT_TRUE(style) << httplib::to_string(style.error());
    EXPECT_EQ(style->status, 200);
    ASSERT_EQ(pagesAnswered, 0) << "the stylesheet on open connection " << at + 1
                                << " waited for the pages held by the database";
  }
}


TEST(WaitingAnswers, RequestsBeyondTheAnsweringQueueAreRefusedAtOnce) {
  TestDirectory directory;
  std::string why;
  const std::unique_ptr<StorePlace> place = kPostgresStore.make(directory.path().string(), why);
  if (!place) GTEST_SKIP() << why;
  RankingServer server(place->address());
  // Another page than those that wait below, which would be sent as kept.
  ASSERT_EQ(server.client().Get("/~hakoniwa/claims.htm")->status, 200);

  TableLock lock(place->address());
  ASSERT_EQ(lock.take(), "");
  // Every answering thread busy, the queue full, and some more; from a few
  // addresses, each within its share of connections.
  const std::size_t held = ranking::kAnsweringThreads + ranking::kAnsweringQueue;
  const std::size_t asked = held + 40;
  constexpr std::size_t kAddresses = 8;
  std::vector<std::unique_ptr<RawClient>> pages;
  for (std::size_t at = 0; at < asked; ++at) {
    const std::string from = "127.0.0." + std::to_string(2 + at % kAddresses);
    pages.push_back(std::make_unique<RawClient>(server.port(), from.c_str()));
    ASSERT_TRUE(pages.back()->send("GET /~hakoniwa/index.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  }
  // The stylesheet is answered while they wait, never queued behind them.
  const httplib::Result style = server.client().Get("/~hakoniwa/ranking.css");
  ASSERT_TRUE(style) << httplib::to_string(style.error());
  EXPECT_EQ(style->status, 200);

  // Those refused are answered while the lock is still held (well before
  // the store gives up waiting for a connection): 503, with when to come
  // back.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::size_t refused = 0;
  for (const std::unique_ptr<RawClient>& page : pages) {
    if (!page->givenUp()) continue;
    page->readUntilClosed(std::chrono::seconds(5));
    const std::string& answer = page->received();
    if (answer.find("Retry-After: 5\r\n") == std::string::npos) continue;
    ++refused;
    EXPECT_EQ(statusesOf(answer), std::vector<int>{503}) << answer;
    EXPECT_NE(answer.find("the ranking is busy just now; try again in 5 seconds"),
              std::string::npos)
        << answer;
  }
  std::printf("%zu of %zu waiting pages refused at once\n", refused, asked);
  EXPECT_GE(refused, 1u);
  EXPECT_LE(refused, asked - held);
}

}  // namespace
}  // namespace pakupaku::support
