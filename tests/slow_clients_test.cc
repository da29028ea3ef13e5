// Slow and silent clients against the real pakupaku-ranking on a loopback
// port: connections that send nothing, or send their request a byte at a
// time, must not keep another client from its answer beyond the server's
// limits, and the server gives each of them up once its limit has passed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

namespace pakupaku::support {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A raw TCP connection to the server, closed when it goes.
class Connection {
 public:
  explicit Connection(int port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket_ < 0 ||
        connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      if (socket_ >= 0) close(socket_);
      throw std::runtime_error("cannot connect to the server");
    }
  }
  ~Connection() { close(socket_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool send(const std::string& bytes) {
    return ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

  // Waits for the server to give the connection up: to answer it (a request
  // cut short gets a 400) or to close it. When that was, or nothing at the
  // deadline.
  std::optional<Clock::time_point> givenUpBy(Clock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd waiting{socket_, POLLIN, 0};
      if (poll(&waiting, 1, static_cast<int>(left.count())) > 0) return Clock::now();
    }
  }

 private:
  int socket_;
};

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

 private:
  std::atomic<bool> stop_ = false;
  Connection connection_;
  std::thread thread_;
};

struct Crowd {
  const char* name;
  std::size_t silent;  // connections that send nothing
  bool slowSender;
  // How long the other client may wait for its answer.
  Clock::duration answeredWithin;
};

// Tests name each crowd by its name.
void PrintTo(const Crowd& crowd, std::ostream* out) { *out << crowd.name; }

class SlowClientsTest : public testing::TestWithParam<Crowd> {
 protected:
  TestDirectory directory_;
};

TEST_P(SlowClientsTest, AnotherClientIsStillAnsweredWithinTheLimit) {
  const Crowd& crowd = GetParam();
  RankingServer server((directory_.path() / "ranking.db").string());
  std::vector<std::unique_ptr<Connection>> silent;
  for (std::size_t count = 0; count < crowd.silent; ++count) {
    silent.push_back(std::make_unique<Connection>(server.port()));
  }
  std::optional<SlowSender> slow;
  if (crowd.slowSender) slow.emplace(server.port());
  // Every connection above is in the server's hands before the client asks.
  std::this_thread::sleep_for(milliseconds(300));

  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(seconds(20));
  const auto asked = Clock::now();
  const auto answer = client.Get("/~hakoniwa/entries.json");
  const auto waited = Clock::now() - asked;
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
  EXPECT_LT(waited, crowd.answeredWithin)
      << std::chrono::duration_cast<milliseconds>(waited).count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, SlowClientsTest,
    testing::Values(
        Crowd{"ThirtyTwoSilentAndASlowSender", 32, true, seconds(2)},
        // Silent connections wait in the event loops and hold no thread, so
        // many more of them than threads keep no one waiting either.
        Crowd{"ManyMoreSilentThanThreads", ranking::kServingThreads * 16, false, seconds(2)}),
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
  std::vector<std::unique_ptr<Connection>> connections;
  for (const Case& each : cases) {
    connections.push_back(std::make_unique<Connection>(server.port()));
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

}  // namespace
}  // namespace pakupaku::support
