// The server's memory under the worst mix of work at once, over real sockets
// against the real server on an SQLite file (whose page caches live in the
// server, unlike PostgreSQL's): records of the largest size a replay takes
// posted all at once, the longest games' pages asked for by many clients,
// more of them than the kept pages hold, and nearly every other connection
// holding an entry's body but its last bytes, sending a byte every 2
// seconds. Its peak resident size stays within the README's bound, every
// request gets an answer (the work done, or 503 with when to come back), and
// the metrics count each 503 by the work it waited for.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "long_records.h"
#include "platform/testing/test_directory.h"
#include "ranking/base64.h"
#include "ranking/calendar.h"
#include "ranking/connection_limits.h"
#include "ranking/game_pages.h"
#include "ranking/open_store.h"
#include "ranking/submission.h"
#include "ranking_server.h"
#include "raw_client.h"

namespace pakupaku::support {
namespace {

using Clock = std::chrono::steady_clock;

// The server's peak resident size stays under this through the worst mix
// (the README's "Limits, and the memory they bound" states it).
constexpr std::uint64_t kWorstMixMemoryBound = 128 * 1024 * 1024;

// Entries posted at once, each a different record of the largest size.
constexpr int kPosts = 64;

// Clients asking for game pages, and the long games they ask for: about
// twice as many as the kept pages hold (each takes about 5 MB of pages), so
// the games are made again and again.
constexpr int kPageClients = 32;
constexpr int kLongGames = 2 * static_cast<int>(ranking::kGamePagesBudget / (5 * 1000 * 1000));

// How long the page clients go on asking.
constexpr std::chrono::seconds kAsking{5};

// The connections that hold a body: every other one the server takes, with
// a few to spare.
constexpr int kDrippers = static_cast<int>(ranking::kMostConnections) - kPosts - kPageClients - 16;
constexpr std::chrono::seconds kDrip{2};

// The loopback address of a crowd's `at`th client: the crowds come from
// 127.0.`crowd`.N, 16 clients to an address, well within each address's
// share of the connections.
std::string spreadAddress(int crowd, int at) {
  return "127.0." + std::to_string(crowd) + "." + std::to_string(1 + at / 16);
}

// A connection that has sent all of an entry's largest body but its last
// bytes, and then sends a byte every kDrip.
std::unique_ptr<RawClient> dripper(int port, const std::string& from) {
  auto client = std::make_unique<RawClient>(port, from.c_str());
  const std::size_t length = ranking::kLargestBody;
  client->send(
      "POST /~hakoniwa/entries HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/json\r\nContent-Length: " +
      std::to_string(length) + "\r\n\r\n" + std::string(length - 64, ' '));
  return client;
}

// The answers of one kind of request, by status, and whether every 503
// said when to come back.
struct Answers {
  std::mutex mutex;
  std::map<int, int> byStatus;
  bool retryAfterEach = true;

  void add(const httplib::Result& answer) {
    std::lock_guard lock(mutex);
    ++byStatus[answer ? answer->status : 0];
    if (answer && answer->status == 503 && answer->get_header_value("Retry-After").empty()) {
      retryAfterEach = false;
    }
  }
  std::string text() {
    std::lock_guard lock(mutex);
    std::string words;
    for (const auto& [status, count] : byStatus) {
      words += std::to_string(status) + ": " + std::to_string(count) + "  ";
    }
    return words;
  }
};

TEST(RankingMemory, TheWorstMixOfWorkStaysWithinTheMemoryBound) {
  TestDirectory directory;
  const std::string database = (directory.path() / "ranking.db").string();
  // The long games, entered as the server would, two at a time.
  std::vector<std::string> games(kLongGames);
  {
    const std::unique_ptr<ranking::Store> store = ranking::openStore(database);
    std::mutex storing;
    std::vector<std::thread> entering;
    for (int half = 0; half < 2; ++half) {
      entering.emplace_back([&, half] {
        for (int at = half; at < kLongGames; at += 2) {
          ranking::Submission submission;
          submission.name = "long " + std::to_string(at);
          submission.bytes = largestRecord(at);
          const ranking::Checked checked = ranking::checkSubmission(submission);
          if (!checked.entry) continue;
          std::lock_guard lock(storing);
          games[static_cast<std::size_t>(at)] =
              std::to_string(store->add(*checked.entry, ranking::secondsNow()).entry.id);
        }
      });
    }
    for (std::thread& thread : entering) thread.join();
  }
  for (const std::string& id : games) ASSERT_FALSE(id.empty());

  RankingServer server(database, {"--per-minute", "1000000", "--metrics", "127.0.0.1:0"});
  const std::uint64_t atStart = server.peakMemory();
  std::vector<std::unique_ptr<RawClient>> drippers;
  for (int at = 0; at < kDrippers; ++at) {
    drippers.push_back(dripper(server.port(), spreadAddress(3, at)));
  }
  std::atomic<bool> done = false;
  std::thread dripping([&] {
    while (!done) {
      for (const auto& client : drippers) client->send(" ");
      for (auto slept = Clock::duration::zero(); !done && slept < kDrip;
           slept += std::chrono::milliseconds(50)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
  });

  // The posts' bodies, made before they are sent together.
  std::vector<std::string> bodies;
  for (int at = 0; at < kPosts; ++at) {
    bodies.push_back(nlohmann::json{{"name", "post " + std::to_string(at)},
                                    {"record", ranking::toBase64(largestRecord(1000 + at))}}
                         .dump());
  }
  Answers posted;
  Answers paged;
  std::barrier together(kPosts + kPageClients);
  std::vector<std::thread> clients;
  const auto started = Clock::now();
  for (int at = 0; at < kPosts; ++at) {
    clients.emplace_back([&, at] {
      httplib::Client client = server.client(spreadAddress(1, at).c_str());
      client.set_read_timeout(std::chrono::seconds(60));
      together.arrive_and_wait();
      posted.add(client.Post("/~hakoniwa/entries", bodies[static_cast<std::size_t>(at)],
                             "application/json"));
    });
  }
  for (int at = 0; at < kPageClients; ++at) {
    clients.emplace_back([&, at] {
      httplib::Client client = server.client(spreadAddress(2, at).c_str());
      client.set_read_timeout(std::chrono::seconds(60));
      together.arrive_and_wait();
      const auto until = Clock::now() + kAsking;
      for (int asked = at; Clock::now() < until; ++asked) {
        const httplib::Result answer =
            client.Get("/~hakoniwa/games/" + games[static_cast<std::size_t>(asked) % games.size()]);
        paged.add(answer);
        // Told to come back: soon, to keep the pressure on.
        if (answer && answer->status == 503) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      }
    });
  }
  for (std::thread& client : clients) client.join();
  const auto took = Clock::now() - started;
  const std::uint64_t peak = server.peakMemory();
  int held = 0;
  for (const auto& client : drippers) {
    held += !client->givenUp();
  }
  done = true;
  dripping.join();

  std::printf(
      "posts: %s\npages: %s\n%d of %d bodies still held; %lld ms; peak %llu KiB "
      "(%llu KiB at the start)\n",
      posted.text().c_str(), paged.text().c_str(), held, kDrippers,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
      static_cast<unsigned long long>(peak / 1024),
      static_cast<unsigned long long>(atStart / 1024));
  // Every request was answered: entered, or told to come back.
  for (Answers* answers : {&posted, &paged}) {
    std::lock_guard lock(answers->mutex);
    EXPECT_TRUE(answers->retryAfterEach);
    for (const auto& [status, count] : answers->byStatus) {
      EXPECT_TRUE(status == 503 || status == (answers == &posted ? 201 : 200)) << status;
    }
  }
  // Each 503 for want of a turn is counted by the work it waited for.
  httplib::Client metrics("127.0.0.1", server.metricsPort());
  metrics.set_read_timeout(std::chrono::seconds(10));
  const httplib::Result scraped = metrics.Get("/metrics");
  ASSERT_TRUE(scraped);
  for (const auto& [work, answers] :
       {std::pair{"submission", &posted}, std::pair{"game_page", &paged}}) {
    const std::string sample = "pakupaku_ranking_busy_total{work=\"" + std::string(work) + "\"} ";
    const std::size_t at = scraped->body.find(sample);
    ASSERT_NE(at, std::string::npos) << sample;
    EXPECT_EQ(std::stod(scraped->body.substr(at + sample.size())), answers->byStatus[503])
        << sample;
  }
  EXPECT_GT(posted.byStatus[201], 0);
  EXPECT_GT(paged.byStatus[200], 0);
  if (!kServerKeepsFreedMemory) {
    EXPECT_LT(peak, kWorstMixMemoryBound) << peak / 1024 << " KiB";
  }
}

}  // namespace
}  // namespace pakupaku::support
