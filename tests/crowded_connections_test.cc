// Crowds of connections that drip their requests a byte every 2 seconds,
// against the real pakupaku-ranking on a loopback port: 1,000 of them from
// 50 addresses (twice the connections the server holds), or 530 from one.
// Other clients are still answered promptly (the health check, a board
// page, an entry): a full server closes the connection whose request has
// made the least progress rather than leave a new one in the kernel's
// backlog, and one address holds only its share. The answer within 2
// seconds is the feature, so it is the bound.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "game/replay.h"
#include "platform/testing/test_directory.h"
#include "ranking/base64.h"
#include "ranking/connection_limits.h"
#include "ranking_server.h"
#include "raw_client.h"
#include "support.h"

namespace pakupaku::support {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto kDripEvery = seconds(2);
// The figure; a sanitizer's build is given more.
constexpr auto kPrompt = milliseconds(kServerKeepsFreedMemory ? 6000 : 2000);

struct Crowd {
  const char* name;
  std::size_t connections;
  unsigned addresses;  // 127.0.0.2 and on; the clients ask from 127.0.0.1
};

void PrintTo(const Crowd& crowd, std::ostream* out) { *out << crowd.name; }

// The crowd: each connection sends the start of a request at once, then one
// more byte of a header every kDripEvery, for as long as it lasts.
class Drippers {
 public:
  Drippers(int port, const Crowd& crowd) {
    for (std::size_t at = 0; at < crowd.connections; ++at) {
      const std::string from = "127.0.0." + std::to_string(2 + at % crowd.addresses);
      try {
        connections_.push_back(std::make_unique<RawClient>(port, from.c_str()));
        connections_.back()->send(
            "GET /~hakoniwa/index.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Drip: ");
      } catch (const std::runtime_error&) {
        ++refused_;
      }
    }
    thread_ = std::thread([this] {
      while (!stop_) {
        for (const std::unique_ptr<RawClient>& connection : connections_) connection->send("x");
        const auto next = Clock::now() + kDripEvery;
        while (!stop_ && Clock::now() < next) std::this_thread::sleep_for(milliseconds(20));
      }
    });
  }
  ~Drippers() {
    stop_ = true;
    thread_.join();
  }
  Drippers(const Drippers&) = delete;
  Drippers& operator=(const Drippers&) = delete;

  // The connections the server still holds, neither answered nor closed.
  std::size_t held() {
    std::size_t count = 0;
    for (const std::unique_ptr<RawClient>& connection : connections_) {
      count += !connection->givenUp();
    }
    return count;
  }
  std::size_t refused() const { return refused_; }

 private:
  std::vector<std::unique_ptr<RawClient>> connections_;
  std::size_t refused_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// Room for the crowd's sockets in this process; false when the hard limit
// allows too few.
bool roomForSockets(std::size_t count) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  const rlim_t wanted = static_cast<rlim_t>(count) + 256;
  if (limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return false;
  limit.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

class CrowdedConnectionsTest : public testing::TestWithParam<Crowd> {
 protected:
  TestDirectory directory_;
};

TEST_P(CrowdedConnectionsTest, OtherClientsAreAnsweredPromptlyWhileTheCrowdDrips) {
  const Crowd& crowd = GetParam();
  if (!roomForSockets(crowd.connections)) GTEST_SKIP() << "too few open files allowed";
  RankingServer server((directory_.path() / "ranking.db").string());
  // The ranking's tables are made by its first request.
  ASSERT_EQ(server.client().Get("/~hakoniwa/index.htm")->status, 200);

  Drippers drippers(server.port(), crowd);
  // A byte or two dripped on every connection the server still holds.
  std::this_thread::sleep_for(kDripEvery + milliseconds(500));

  const nlohmann::json entry{
      {"name", "prompt"}, {"record", ranking::toBase64(recordOf(winningWeeks() + "5\n", false))}};
  struct Asked {
    const char* what;
    std::function<httplib::Result(httplib::Client&)> ask;
    int status;
  };
  const std::vector<Asked> asked{
      {"the health check", [](httplib::Client& c) { return c.Get("/healthz"); }, 200},
      {"a board page", [](httplib::Client& c) { return c.Get("/~hakoniwa/index.htm"); }, 200},
      {"an entry",
       [&entry](httplib::Client& c) {
         return c.Post("/~hakoniwa/entries", entry.dump(), "application/json");
       },
       201},
  };
  for (const Asked& each : asked) {
    // A client of its own: a new connection, as a new visitor's.
    httplib::Client client = server.client();
    const auto began = Clock::now();
    const httplib::Result answer = each.ask(client);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - began);
    ASSERT_TRUE(answer) << each.what << ": " << httplib::to_string(answer.error()) << " after "
                        << took.count() << " ms";
    EXPECT_EQ(answer->status, each.status) << each.what;
    EXPECT_LE(took, kPrompt) << each.what << " took " << took.count() << " ms";
    std::printf("%s answered in %lld ms\n", each.what, static_cast<long long>(took.count()));
  }
  const std::size_t held = drippers.held();
  std::printf("the server holds %zu of the crowd's %zu connections (%zu not even connected)\n",
              held, crowd.connections, drippers.refused());
  EXPECT_LE(held, crowd.addresses * std::size_t{ranking::kConnectionsPerAddress});
  EXPECT_LE(held, std::size_t{ranking::kMostConnections});
}

INSTANTIATE_TEST_SUITE_P(Crowds, CrowdedConnectionsTest,
                         testing::Values(Crowd{"AThousandFromFiftyAddresses", 1000, 50},
                                         Crowd{"FiveHundredThirtyFromOneAddress", 530, 1}),
                         [](const testing::TestParamInfo<Crowd>& crowd) {
                           return std::string(crowd.param.name);
                         });

}  // namespace
}  // namespace pakupaku::support
