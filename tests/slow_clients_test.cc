// Slow and silent clients against the real pakupaku-ranking on a loopback
// port: connections that send nothing, or send their request a byte at a
// time, hold no thread, so another client is answered while they are still
// held rather than once the server has given them up; and the server gives
// each of them up once its limit has passed, also one that keeps dripping
// within the quiet limit but takes too long over its whole request.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/test_directory.h"
#include "ranking/connection_limits.h"
#include "ranking_server.h"
#include "raw_client.h"

namespace pakupaku::support {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Whether the server still holds `connection`: it has neither answered nor
// closed it.
bool stillHeld(RawClient& connection) { return !connection.givenUp(); }

// A client that sends a request one byte every 200 milliseconds, well within
// the stall limit, for as long as it runs.
class SlowSender {
 public:
  explicit SlowSender(int port)
      : connection_(port), thread_([this] {
          const std::string request =
              "GET /~hakoniwa/index.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ";
          for (std::size_t at = 0; !stop_; ++at) {
            const char byte = at < request.size() ? request[at] : 'x';
            if (!connection_.send(std::string(1, byte))) return;
            std::this_thread::sleep_for(milliseconds(200));
          }
        }) {}
  ~SlowSender() {
    stop_ = true;
    thread_.join();
  }
  SlowSender(const SlowSender&) = delete;
  SlowSender& operator=(const SlowSender&) = delete;

  bool stillHeld() { return support::stillHeld(connection_); }

 private:
  std::atomic<bool> stop_ = false;
  RawClient connection_;
  std::thread thread_;
};

struct Crowd {
  const char* name;
  std::size_t silent;  // connections that send nothing
  bool slowSender;
};

// Tests name each crowd by its name.
void PrintTo(const Crowd& crowd, std::ostream* out) { *out << crowd.name; }

class SlowClientsTest : public testing::TestWithParam<Crowd> {
 protected:
  TestDirectory directory_;
};

TEST_P(SlowClientsTest, AnotherClientIsAnsweredWhileTheyAreHeld) {
  const Crowd& crowd = GetParam();
  RankingServer server((directory_.path() / "ranking.db").string());
  // From several loopback addresses, each within its share of connections.
  std::vector<std::unique_ptr<RawClient>> silent;
  for (std::size_t count = 0; count < crowd.silent; ++count) {
    const std::string from =
        "127.0.0." + std::to_string(2 + count / (ranking::kConnectionsPerAddress / 2));
    silent.push_back(std::make_unique<RawClient>(server.port(), from.c_str()));
  }
  std::optional<SlowSender> slow;
  if (crowd.slowSender) slow.emplace(server.port());
  // Every connection above is in the server's hands before the client asks.
  std::this_thread::sleep_for(milliseconds(300));

  // Were the crowd to hold the threads, the answer would come only once the
  // server had given the silent ones up, after its idle limit; so the proof
  // is that they are still held when it comes, and the deadline is only a
  // generous one, far beyond that limit.
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(ranking::kIdleLimit * 4);
  const auto asked = Clock::now();
  const auto answer = client.Get("/~hakoniwa/entries.json");
  const auto waited = Clock::now() - asked;
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
  std::size_t givenUp = 0;
  for (const std::unique_ptr<RawClient>& connection : silent) givenUp += !stillHeld(*connection);
  EXPECT_EQ(givenUp, 0u) << "silent connections given up before the answer, which took "
                         << std::chrono::duration_cast<milliseconds>(waited).count() << " ms";
  if (slow) {
    EXPECT_TRUE(slow->stillHeld()) << "the slow sender was given up before the answer";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, SlowClientsTest,
    testing::Values(
        Crowd{"ThirtyTwoSilentAndASlowSender", 32, true},
        // Silent connections wait in the event loops and hold no thread, so
        // many more of them than threads keep no one waiting either.
        Crowd{"ManyMoreSilentThanThreads", ranking::kServingThreads * 16, false}),
    [](const testing::TestParamInfo<Crowd>& crowd) { return std::string(crowd.param.name); });

TEST(SlowClients, AConnectionIsGivenUpOnceItsIdleOrStallLimitHasPassed) {
  TestDirectory directory;
  RankingServer server((directory.path() / "ranking.db").string());
  struct Case {
    const char* what;
    std::string sentFirst;
    Clock::duration limit;
  };
  const std::vector<Case> cases{
      {"a connection that sends nothing", "", ranking::kIdleLimit},
      {"a request that stops in its first line", "GET /~hakoniwa/ind", ranking::kStallLimit},
      {"a request that stops in its headers", "GET / HTTP/1.1\r\nHost: 127", ranking::kStallLimit},
  };
  const auto opened = Clock::now();
  std::vector<std::unique_ptr<RawClient>> connections;
  for (const Case& each : cases) {
    connections.push_back(std::make_unique<RawClient>(server.port()));
    ASSERT_TRUE(each.sentFirst.empty() || connections.back()->send(each.sentFirst)) << each.what;
  }
  for (std::size_t at = 0; at < cases.size(); ++at) {
    const Case& each = cases[at];
    const std::optional<Clock::time_point> givenUp =
        connections[at]->givenUpBy(opened + each.limit + seconds(3));
    ASSERT_TRUE(givenUp) << each.what << " is still waited for after its limit";
    // The library counts the limits in whole seconds and polls, so a little
    // early is allowed; half the limit is not.
    EXPECT_GT(*givenUp - opened, each.limit / 2) << each.what << " was given up too soon";
  }
}


// A request whose start is sent at once, then one byte a second after it,
// until the server gives it up.
class DrippingRequest {
 public:
  DrippingRequest(int port, std::string start)
      : connection_(port), sent_(connection_.send(start)), thread_([this] {
          while (!stop_ && connection_.send("x")) {
            for (int at = 0; at < 50 && !stop_; ++at) std::this_thread::sleep_for(milliseconds(20));
          }
        }) {}
  ~DrippingRequest() {
    stop_ = true;
    thread_.join();
  }
  DrippingRequest(const DrippingRequest&) = delete;
  DrippingRequest& operator=(const DrippingRequest&) = delete;

  bool sent() const { return sent_; }
  RawClient& connection() { return connection_; }

 private:
  std::atomic<bool> stop_ = false;
  RawClient connection_;
  bool sent_;
  std::thread thread_;
};

TEST(SlowClients, ARequestThatDripsIsGivenUpOnceItsWholeTimeHasPassed) {
  TestDirectory directory;
  RankingServer server((directory.path() / "ranking.db").string());
  struct Case {
    const char* what;
    std::string start;
    Clock::duration limit;
  };
  const std::vector<Case> cases{
      {"a request line and headers dripped", "GET /~hakoniwa/index.htm HTTP/1.1\r\nX-Drip: ",
       ranking::kHeadLimit},
      {"a body dripped",
       "POST /~hakoniwa/entries HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
       "application/json\r\nContent-Length: 1000\r\n\r\n{",
       ranking::kBodyLimit},
  };
  const auto opened = Clock::now();
  std::vector<std::unique_ptr<DrippingRequest>> requests;
  for (const Case& each : cases) {
    requests.push_back(std::make_unique<DrippingRequest>(server.port(), each.start));
    ASSERT_TRUE(requests.back()->sent()) << each.what;
  }
  for (std::size_t at = 0; at < cases.size(); ++at) {
    const Case& each = cases[at];
    RawClient& connection = requests[at]->connection();
    const std::optional<Clock::time_point> givenUp =
        connection.givenUpBy(opened + each.limit + seconds(3));
    ASSERT_TRUE(givenUp) << each.what << " is still waited for after its limit";
    // The watch looks every quarter of a second; a byte a second is well
    // within the quiet limit, so nothing else gives it up sooner.
    EXPECT_GT(*givenUp - opened, each.limit - seconds(1)) << each.what << " was given up too soon";
    connection.readUntilClosed(seconds(2));
    const std::vector<int> statuses = statusesOf(connection.received());
    EXPECT_EQ(statuses, std::vector<int>{408}) << each.what << ": " << connection.received();
  }
}

}  // namespace
}  // namespace pakupaku::support
