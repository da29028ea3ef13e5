// Requests that wait for the database, against the real pakupaku-ranking on
// a loopback port and a PostgreSQL database whose tables another session
// holds locked: the pages that read them wait (their statements, then the
// store's connections), while every other request is still answered at
// once, on connections opened before, whichever thread reads them. The
// answers are compared by their order, not by a clock: the stylesheet asked
// for after the pages must arrive before any of them.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/test_directory.h"
#include "ranking_server.h"
#include "store_places.h"

namespace pakupaku::support {
namespace {

// A session of the test's own that holds the ranking's tables locked until
// it is released or ends.
class TableLock {
 public:
  explicit TableLock(const std::string& address) : session_(PQconnectdb(address.c_str())) {}
  ~TableLock() {
    release();
    PQfinish(session_);
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

  // Words of the failure, or nothing.
  std::string take() {
    return run("BEGIN; LOCK TABLE entries, score_counts IN ACCESS EXCLUSIVE MODE");
  }
  void release() {
    if (held_) run("COMMIT");
    held_ = false;
  }
  // How many other sessions wait for a lock.
  int waiting() {
    PGresult* result = PQexec(session_, "SELECT count(*) FROM pg_locks WHERE NOT granted");
    const int count =
        PQresultStatus(result) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(result, 0, 0)) : -1;
    PQclear(result);
    return count;
  }

 private:
  std::string run(const char* sql) {
    PGresult* result = PQexec(session_, sql);
    const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!done) return PQerrorMessage(session_);
    held_ = true;
    return "";
  }

  PGconn* session_;
  bool held_ = false;
};

TEST(WaitingAnswers, PagesHeldByTheDatabaseHoldUpNoOtherRequest) {
  TestDirectory directory;
  std::string why;
  const std::unique_ptr<StorePlace> place = kPostgresStore.make(directory.path().string(), why);
  if (!place) GTEST_SKIP() << why;
  RankingServer server(place->address());
  // The ranking's tables are made by the server's first request.
  ASSERT_EQ(server.client().Get("/~hakoniwa/index.htm")->status, 200);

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

}  // namespace
}  // namespace pakupaku::support
