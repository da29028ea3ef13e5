// Hostile requests over raw sockets against the real pakupaku-ranking: a
// body that never ends, bodies it must not take, framing it must not trust,
// header blocks without end, and pipelined requests. Each is refused with
// its status before the server reads what it must not, and the connection
// closes where what follows could be misread. The table runs many times
// from several clients at once, and the server's peak memory stays under
// the bound the README states.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/test_directory.h"
#include "ranking/connection_limits.h"
#include "ranking_server.h"
#include "raw_client.h"

namespace pakupaku::support {
namespace {

using std::chrono::milliseconds;

// The bound the README states for the server's peak resident memory.
constexpr std::uint64_t kMemoryBound = 96ull * 1024 * 1024;

constexpr std::uint64_t kMiB = 1024 * 1024;

struct Hostile {
  const char* what;
  std::string head;
  // Further bytes, streamed until the server answers; empty: none.
  std::function<std::function<std::string()>()> stream;
  bool finishSending;         // the client sends nothing more, and says so
  std::vector<int> statuses;  // the answers, in order
  bool closes;                // the server closes the connection after them
};

std::string entryHead(const std::string& extra) {
  return "POST /~hakoniwa/entries HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Content-Type: application/json\r\n" +
         extra + "\r\n";
}

// `total` bytes in pieces of `piece` made by `make`, then nothing.
std::function<std::function<std::string()>()> upTo(std::uint64_t total, std::string piece) {
  return [total, piece] {
    auto sent = std::make_shared<std::uint64_t>(0);
    return [total, piece, sent]() -> std::string {
      if (*sent >= total) return {};
      *sent += piece.size();
      return piece;
    };
  };
}

std::vector<Hostile> hostileRequests() {
  const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
  const std::string headerLines = [] {
    std::string lines;
    for (int at = 0; at < 4096; ++at) lines += "X: y\r\n";
    return lines;
  }();
  return {
      {"a chunked body of 300 MiB",
       entryHead("Transfer-Encoding: chunked\r\n"),
       upTo(300 * kMiB, chunk),
       false,
       {411},
       true},
      {"a gzip body",
       entryHead("Content-Encoding: gzip\r\nContent-Length: 61440\r\n"),
       upTo(60 * 1024, std::string(1024, '\x1f')),
       false,
       {415},
       true},
      {"two different lengths",
       entryHead("Content-Length: 2\r\nContent-Length: 40\r\n") + "{}",
       {},
       false,
       {400},
       true},
      {"the same length twice",
       entryHead("Content-Length: 2\r\nContent-Length: 2\r\n") + "{}",
       {},
       false,
       {400},
       true},
      {"a POST without a length", entryHead("") + "{}", {}, false, {411}, true},
      {"a body over the limit",
       entryHead("Content-Length: " + std::to_string(ranking::kLargestBody + 1) + "\r\n"),
       upTo(ranking::kLargestBody + 1, std::string(4096, ' ')),
       false,
       {413},
       true},
      {"an over-long header block",
       "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " + std::string(100'000, 'a') +
           "\r\n\r\n",
       {},
       false,
       {431},
       true},
      {"millions of header lines",
       "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n",
       upTo(3'000'000 * 6, headerLines),
       false,
       {431},
       true},
      // What follows a short body is more of the body, never a request: the
      // connection waits for the rest until its stall limit, then closes.
      {"a body cut short, then a request",
       entryHead("Content-Length: 100\r\n") + R"({"name": )" +
           "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       {},
       false,
       {},
       true},
      {"a body cut short, then the end",
       entryHead("Content-Length: 100\r\n") + R"({"name": )",
       {},
       true,
       {},
       true},
      {"as many pipelined requests as a connection serves",
       [] {
         std::string requests;
         for (std::size_t at = 0; at < ranking::kRequestsPerConnection; ++at) {
           requests += "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
         }
         return requests;
       }(),
       {},
       false,
       std::vector<int>(ranking::kRequestsPerConnection, 200),
       true},
      {"two pipelined requests",
       "GET /~hakoniwa/entries.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
       "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
       {},
       false,
       {200, 200},
       true},
  };
}

// What one hostile request got: the answers' statuses, whether the
// connection closed, and how many bytes were streamed.
struct Outcome {
  std::vector<int> statuses;
  bool closed = false;
  std::uint64_t streamed = 0;
  std::string received;
};

Outcome send(int port, const Hostile& hostile) {
  RawClient client(port);
  Outcome outcome;
  if (client.send(hostile.head) && hostile.stream) {
    outcome.streamed = client.stream(hostile.stream());
  }
  if (hostile.finishSending) client.finishSending();
  outcome.closed = client.readUntilClosed(ranking::kStallLimit + std::chrono::seconds(2));
  outcome.received = client.received();
  outcome.statuses = statusesOf(client.received());
  return outcome;
}

class HostileTransportTest : public testing::Test {
 protected:
  TestDirectory directory_;
};

TEST_F(HostileTransportTest, EachHostileRequestIsRefusedAndItsConnectionClosed) {
  RankingServer server((directory_.path() / "ranking.db").string());
  for (const Hostile& hostile : hostileRequests()) {
    const Outcome outcome = send(server.port(), hostile);
    EXPECT_EQ(outcome.statuses, hostile.statuses) << hostile.what << ":\n" << outcome.received;
    EXPECT_EQ(outcome.closed, hostile.closes) << hostile.what;
  }
  // The 300 MiB body was refused from its headers, not read to its end.
  EXPECT_LT(send(server.port(), hostileRequests()[0]).streamed, 16 * kMiB);
  // The pipelined answers come in the order asked.
  const Outcome pipelined = send(server.port(), hostileRequests().back());
  EXPECT_LT(pipelined.received.find("\"entries\""),
            pipelined.received.find("the ranking is served"));
  // And the server still serves.
  httplib::Client client = server.client();
  const auto answer = client.Get("/healthz");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

TEST_F(HostileTransportTest, ManyAtOnceKeepTheServerUnderItsMemoryBound) {
  RankingServer server((directory_.path() / "ranking.db").string());
  const std::uint64_t atStart = server.peakMemory();
  constexpr int kClients = 16;
  constexpr int kRounds = 3;
  const std::vector<Hostile> hostile = hostileRequests();
  std::atomic<int> wrong = 0;
  std::vector<std::thread> clients;
  for (int at = 0; at < kClients; ++at) {
    clients.emplace_back([&, at] {
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t index = 0; index < hostile.size(); ++index) {
          const Hostile& each = hostile[(index + static_cast<std::size_t>(at)) % hostile.size()];
          if (send(server.port(), each).statuses != each.statuses) ++wrong;
        }
      }
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(wrong, 0);
  const std::uint64_t peak = server.peakMemory();
  RecordProperty("peak_memory_bytes", std::to_string(peak));
  RecordProperty("memory_at_start_bytes", std::to_string(atStart));
  if (!kServerKeepsFreedMemory) {
    EXPECT_LT(peak, kMemoryBound) << "peak " << peak / 1024 << " KiB";
  }
  std::printf("peak resident memory: %llu KiB (at start %llu KiB)\n",
              static_cast<unsigned long long>(peak / 1024),
              static_cast<unsigned long long>(atStart / 1024));
}

}  // namespace
}  // namespace pakupaku::support
