// A PostgreSQL database that stalls under load, against the real
// pakupaku-ranking on a loopback port: every process of a cluster of the
// test's own stopped in its tracks (SIGSTOP), or the ranking's tables held
// locked by another session, for several times the longest deadline. Every request is answered within its deadline and a second,
// /healthz within a second (503 while the stall lasts), the service comes
// back by itself once the stall ends, and every entry answered 201 is in the
// store. And a commit left unanswered is answered 503 with words that say to
// send the entry again, which then finds the one entry kept.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "game/verify.h"
#include "own_cluster.h"
#include "platform/testing/test_directory.h"
#include "ranking/deadline.h"
#include "ranking/health.h"
#include "ranking_server.h"
#include "store_places.h"

namespace pakupaku::support {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

// How long a stall lasts: a few times the longest deadline, so that a
// request that waited for the database to come back would show.
constexpr auto kStall = ranking::kWriteDeadline * 5 / 2;
// What a request may take beyond its deadline, and /healthz at all: a
// second, or more when sanitizers slow the server down.
constexpr auto kSlack = kServerKeepsFreedMemory ? milliseconds(3000) : milliseconds(1000);
// How soon after a stall the server takes entries and says so again.
constexpr auto kBackWithin = 5s;

std::string claim(const std::string& name, std::int32_t score) {
  return json{{"name", name}, {"score", score}, {"password", passwordOf(score)}}.dump();
}

struct Asked {
  Clock::time_point at;
  milliseconds took{0};
  std::string what;  // "entry", "page" or "health"
  int status = -1;
  std::string body;
};

// Clients that each enter a claim under a name of their own and then read a
// page, in turn with a short pause, and one that asks for /healthz every 200 ms; each answer is
// kept with when it was asked and how long it took.
class Load {
 public:
  Load(const RankingServer& server, int clients) : server_(server) {
    for (int client = 0; client < clients; ++client) {
      threads_.emplace_back([this, client] {
        for (int at = 0; !stopping_; ++at) {
          const std::string name = "c" + std::to_string(client) + "n" + std::to_string(at);
          ask("entry", [&](httplib::Client& http) {
            return http.Post("/~hakoniwa/entries", claim(name, 10), "application/json");
          });
          ask("page", [&](httplib::Client& http) { return http.Get("/~hakoniwa/index.htm"); });
          std::this_thread::sleep_for(50ms);
        }
      });
    }
    threads_.emplace_back([this] {
      while (!stopping_) {
        ask("health", [&](httplib::Client& http) { return http.Get("/healthz"); });
        std::this_thread::sleep_for(200ms);
      }
    });
  }
  ~Load() { stop(); }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

  std::vector<Asked> stop() {
    stopping_ = true;
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    std::lock_guard lock(mutex_);
    return answers_;
  }

  // The answers so far.
  std::vector<Asked> answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  void ask(const std::string& what, const std::function<httplib::Result(httplib::Client&)>& send) {
    httplib::Client http("127.0.0.1", server_.port());
    http.set_connection_timeout(std::chrono::seconds(30));
    http.set_read_timeout(std::chrono::seconds(60));
    Asked asked;
    asked.what = what;
    asked.at = Clock::now();
    const httplib::Result result = send(http);
    asked.took = std::chrono::duration_cast<milliseconds>(Clock::now() - asked.at);
    if (result) {
      asked.status = result->status;
      asked.body = result->body;
    } else {
      asked.body = httplib::to_string(result.error());
    }
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(asked));
  }

  const RankingServer& server_;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex mutex_;
  std::vector<Asked> answers_;
  std::vector<std::thread> threads_;
};

// A session of the test's own that holds the ranking's tables locked.
class TableLock {
 public:
  explicit TableLock(const std::string& address) : session_(PQconnectdb(address.c_str())) {}
  ~TableLock() { PQfinish(session_); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

  bool run(const char* sql) {
    PGresult* result = PQexec(session_, sql);
    const bool done = PQresultStatus(result) == PGRES_COMMAND_OK ||
                      PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
    return done;
  }

 private:
  PGconn* session_;
};

// How a database stalls, and how it ends, on the database at `address`;
// with `ownCluster`, one that stalls a whole cluster, which must be the
// test's own.
struct Stall {
  const char* name;
  bool ownCluster;
  std::function<bool(OwnCluster*, const std::string& address, std::unique_ptr<TableLock>&)> begin;
  std::function<void(OwnCluster*, std::unique_ptr<TableLock>&)> end;
};

void PrintTo(const Stall& stall, std::ostream* out) { *out << stall.name; }

const Stall kStalls[] = {
    {"frozen", true,
     [](OwnCluster* cluster, const std::string&, std::unique_ptr<TableLock>&) {
       return cluster->freeze();
     },
     [](OwnCluster* cluster, std::unique_ptr<TableLock>&) { cluster->thaw(); }},
    {"tablesLocked", false,
     [](OwnCluster*, const std::string& address, std::unique_ptr<TableLock>& lock) {
       lock = std::make_unique<TableLock>(address);
       return lock->run("BEGIN") &&
              lock->run("LOCK TABLE entries, score_counts IN ACCESS EXCLUSIVE MODE");
     },
     [](OwnCluster*, std::unique_ptr<TableLock>& lock) { lock->run("COMMIT"); }},
};

class StoreStall : public testing::TestWithParam<Stall> {};

TEST_P(StoreStall, CostsEachRequestItsDeadlineNeverTheStall) {
  TestDirectory directory;
  std::optional<OwnCluster> cluster;
  std::unique_ptr<StorePlace> place;
  std::string address;
  if (GetParam().ownCluster) {
    cluster.emplace(directory.path() / "cluster");
    address = cluster->address();
  } else {
    std::string why;
    place = kPostgresStore.make(directory.path().string(), why);
    if (place) address = place->address();
  }
  if (address.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
  OwnCluster* own = cluster ? &*cluster : nullptr;
  RankingServer server(address, {"--per-minute", "1000000", "--metrics", "127.0.0.1:0"});
  ASSERT_EQ(server.client().Get("/~hakoniwa/index.htm")->status, 200);

  Load load(server, 6);
  std::this_thread::sleep_for(1500ms);
  std::unique_ptr<TableLock> lock;
  const Clock::time_point stalled = Clock::now();
  ASSERT_TRUE(GetParam().begin(own, address, lock));
  std::this_thread::sleep_for(kStall);
  const Clock::time_point ended = Clock::now();
  GetParam().end(own, lock);
  // Until the server takes entries again, or for a while beyond that.
  const Clock::time_point patience = ended + 4 * kBackWithin;
  for (bool back = false; !back && Clock::now() < patience;) {
    std::this_thread::sleep_for(200ms);
    for (const Asked& asked : load.answers()) {
      back = back || (asked.at > ended && asked.what == "entry" && asked.status == 201);
    }
  }
  std::this_thread::sleep_for(1s);
  const std::vector<Asked> answers = load.stop();

  std::vector<int> kept;
  Clock::time_point firstEntryBack = Clock::time_point::max();
  Clock::time_point firstHealthBack = Clock::time_point::max();
  milliseconds longest{0};
  int healthDuringStall = 0;
  for (const Asked& asked : answers) {
    const milliseconds deadline = asked.what == "health" ? milliseconds(0)
                                  : asked.what == "entry" ? ranking::kWriteDeadline
                                                          : ranking::kReadDeadline;
    longest = std::max(longest, asked.took);
    EXPECT_LE(asked.took, deadline + kSlack)
        << asked.what << " asked " << (asked.at - stalled) / 1ms << " ms into the stall: "
        << asked.status << " " << asked.body;
    EXPECT_TRUE(asked.status == 200 || asked.status == 201 || asked.status == 503)
        << asked.what << ": " << asked.status << " " << asked.body;
    // From once the probe has had the time to find the stall, to its end.
    const bool stallKnown =
        asked.at > stalled + ranking::kProbeOverdue + ranking::kCheckDeadline + kSlack &&
        asked.at + asked.took < ended;
    if (asked.what == "health" && stallKnown) {
      ++healthDuringStall;
      EXPECT_EQ(asked.status, 503) << (asked.at - stalled) / 1ms << " ms into the stall";
    }
    if (asked.at > ended && asked.status == 201 && asked.what == "entry") {
      firstEntryBack = std::min(firstEntryBack, asked.at + asked.took);
    }
    if (asked.at > ended && asked.status == 200 && asked.what == "health") {
      firstHealthBack = std::min(firstHealthBack, asked.at + asked.took);
    }
    if (asked.status == 201) kept.push_back(json::parse(asked.body)["id"].get<int>());
  }
  std::printf("%zu answers, the longest %lld ms; entries back %lld ms and /healthz %lld ms after "
              "the stall\n",
              answers.size(), static_cast<long long>(longest.count()),
              static_cast<long long>((firstEntryBack - ended) / 1ms),
              static_cast<long long>((firstHealthBack - ended) / 1ms));
  EXPECT_GT(healthDuringStall, 0);
  EXPECT_LE(firstEntryBack - ended, kBackWithin);
  EXPECT_LE(firstHealthBack - ended, kBackWithin);
  // Every entry answered 201 is there.
  httplib::Client reader = server.client();
  reader.set_keep_alive(true);
  for (const int id : kept) {
    const httplib::Result found = reader.Get("/~hakoniwa/entries/" + std::to_string(id) + ".json");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->status, 200) << "entry " << id << " was answered 201 and is gone";
  }
  // The operator sees the calls given up.
  httplib::Client metrics("127.0.0.1", server.metricsPort());
  const httplib::Result scrape = metrics.Get("/metrics");
  ASSERT_TRUE(scrape);
  const std::string counter = "\npakupaku_ranking_store_deadlines_passed_total ";
  const std::size_t at = scrape->body.find(counter);
  ASSERT_NE(at, std::string::npos) << scrape->body;
  EXPECT_GT(std::stod(scrape->body.substr(at + counter.size())), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Stalls, StoreStall, testing::ValuesIn(kStalls),
                         [](const testing::TestParamInfo<Stall>& each) {
                           return std::string(each.param.name);
                         });

// Every commit waits for a standby that never comes (synchronous_standby_names
// names one), so an entry's commit goes unanswered past its deadline; its
// cancel then leaves it committed. Sent again once commits are answered, the
// entry is found: 409 naming it, and one entry kept.
TEST(StoreStallCommit, AnEntryWhoseCommitWentUnansweredIsFoundWhenSentAgain) {
  TestDirectory directory;
  OwnCluster cluster(directory.path() / "cluster");
  if (cluster.address().empty()) GTEST_SKIP() << "PostgreSQL is not installed";
  RankingServer server(cluster.address());
  ASSERT_EQ(server.client().Get("/~hakoniwa/index.htm")->status, 200);
  TableLock settings(cluster.address());
  auto standby = [&](const char* names) {
    const std::string sql = std::string("ALTER SYSTEM SET synchronous_standby_names = '") +
                            names + "'";
    ASSERT_TRUE(settings.run(sql.c_str()));
    ASSERT_TRUE(settings.run("SELECT pg_reload_conf()"));
  };
  standby("nobody");
  // The setting takes a moment to reach every session.
  std::this_thread::sleep_for(500ms);
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(std::chrono::seconds(60));
  const Clock::time_point asked = Clock::now();
  const httplib::Result first =
      client.Post("/~hakoniwa/entries", claim("unanswered", 20), "application/json");
  const milliseconds took = std::chrono::duration_cast<milliseconds>(Clock::now() - asked);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 503) << first->body;
  EXPECT_EQ(first->get_header_value("Retry-After"), std::to_string(ranking::kRetryAfterSeconds));
  EXPECT_NE(json::parse(first->body)["error"].get<std::string>().find("send it again"),
            std::string::npos)
      << first->body;
  EXPECT_LE(took, ranking::kWriteDeadline + kSlack);
  standby("");
  const httplib::Result again =
      client.Post("/~hakoniwa/entries", claim("unanswered", 20), "application/json");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 409) << again->body;
  const httplib::Result board = client.Get("/~hakoniwa/entries.json?board=password");
  ASSERT_TRUE(board);
  const json entries = json::parse(board->body)["entries"];
  ASSERT_EQ(entries.size(), 1u) << board->body;
  EXPECT_EQ(json::parse(again->body)["entry"]["id"], entries[0]["id"]) << again->body;
}

}  // namespace
}  // namespace pakupaku::support
