// The server's stop, against the real pakupaku-ranking on a loopback port
// and a PostgreSQL database whose tables another session holds locked: on
// SIGTERM, with requests waiting in the database, it refuses new
// connections at once, and every request it held still gets its whole
// answer once the database lets go; then it exits 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "game/replay.h"
#include "platform/testing/test_directory.h"
#include "ranking/base64.h"
#include "ranking_server.h"
#include "raw_client.h"
#include "store_places.h"
#include "support.h"
#include "table_lock.h"

namespace pakupaku::support {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Waits for `done` until `patience` has passed; whether it came.
template <typename Done>
bool waitFor(Done done, Clock::duration patience) {
  const auto deadline = Clock::now() + patience;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

struct Asked {
  const char* what;
  std::string path;
  std::string entry;  // a POST's body; empty for a GET
  // The answer: its status and body, or why none came.
  int status = 0;
  std::string body;
  std::string fault;
};

TEST(RankingStop, EveryRequestHeldGetsItsWholeAnswerAndNewConnectionsAreRefused) {
  TestDirectory directory;
  std::string why;
  const std::unique_ptr<StorePlace> place = kPostgresStore.make(directory.path().string(), why);
  if (!place) GTEST_SKIP() << why;
  // A store connection for each request held, so each waits in the
  // database itself, where the test can count it.
  RankingServer server(place->address(), {"--connections", "32"});
  // Another page than those held below, which would be sent as kept.
  ASSERT_EQ(server.client().Get("/~hakoniwa/claims.htm")->status, 200);

  TableLock lock(place->address());
  ASSERT_EQ(lock.take(), "");
  std::vector<Asked> asked;
  for (int at = 0; at < 11; ++at) {
    asked.push_back({"a board page", "/~hakoniwa/index.htm", "", 0, {}, {}});
  }
  asked.push_back(
      {"an entry",
       "/~hakoniwa/entries",
       nlohmann::json{{"name", "stopping"},
                      {"record", ranking::toBase64(recordOf(winningWeeks() + "5\n", false))}}
           .dump(),
       0,
       {},
       {}});
  std::vector<std::thread> clients;
  struct Finish {
    TableLock& lock;
    std::vector<std::thread>& clients;
    ~Finish() {
      lock.release();
      for (std::thread& client : clients) client.join();
    }
  } finish{lock, clients};
  for (Asked& each : asked) {
    clients.emplace_back([&server, &each] {
      httplib::Client client = server.client();
      client.set_read_timeout(seconds(60));
      const httplib::Result answer = each.entry.empty()
                                         ? client.Get(each.path)
                                         : client.Post(each.path, each.entry, "application/json");
      if (answer) {
        each.status = answer->status;
        each.body = answer->body;
      } else {
        each.fault = httplib::to_string(answer.error());
      }
    });
  }
  // Every request is read and waits in the database.
  ASSERT_TRUE(
      waitFor([&] { return lock.waiting() >= static_cast<int>(asked.size()); }, seconds(30)))
      << lock.waiting() << " of " << asked.size() << " requests wait in the database";

  server.signal(SIGTERM);
  ASSERT_TRUE(
      waitFor([&] { return server.log().find("stopping:") != std::string::npos; }, seconds(10)))
      << server.log();
  EXPECT_THROW(RawClient{server.port()}, std::runtime_error)
      << "a connection after the stop was taken";

  lock.release();
  for (std::thread& client : clients) client.join();
  clients.clear();
  for (const Asked& each : asked) {
    ASSERT_TRUE(each.fault.empty()) << each.what << ": " << each.fault;
    // The answer is whole (the client reads its Content-Length's bytes); it
    // is the store's own, or its 503 when the wait outlasted the
    // statement's limit on a slow machine.
    EXPECT_TRUE(each.status == (each.entry.empty() ? 200 : 201) || each.status == 503)
        << each.what << ": " << each.status;
    if (each.entry.empty()) {
      EXPECT_TRUE(each.body.ends_with("</html>\n")) << each.what << ": " << each.body;
    }
  }
  EXPECT_EQ(server.waitForExit(seconds(30)), 0) << server.log();
}

}  // namespace
}  // namespace pakupaku::support
