// The built pakupaku-ranking, started as a child process on a free loopback
// port (the server picks it and says it on its first line), with its database
// where the test says, and stopped at the end: with SIGTERM, or with SIGKILL
// when a test asks for a crash. Every wait has a deadline, so a server that
// does not start or stop fails its test instead of holding up the suite.
// What it writes on standard error (its log) goes to a temporary file.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pakupaku::support {

// Whether the server was built with AddressSanitizer, as the tests were:
// it keeps what is freed for a while, by design, so no bound on its peak
// memory holds then.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kServerKeepsFreedMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kServerKeepsFreedMemory = true;
#else
inline constexpr bool kServerKeepsFreedMemory = false;
#endif
#else
inline constexpr bool kServerKeepsFreedMemory = false;
#endif

class RankingServer {
 public:
  // Starts the server with `--listen 127.0.0.1:0`, `--database database` and
  // `arguments`; throws when it does not say where it listens. With
  // `largestFile`, no file the server writes may grow beyond that many bytes
  // (the file size limit), as on a disk that is full.
  explicit RankingServer(const std::string& database,
                         const std::vector<std::string>& arguments = {},
                         std::optional<std::uint64_t> largestFile = std::nullopt);
  ~RankingServer();
  RankingServer(const RankingServer&) = delete;
  RankingServer& operator=(const RankingServer&) = delete;

  // Ends the server at once with SIGKILL, as a crash would, and waits for it.
  void kill();

  // Sends the server `number` (SIGTERM, SIGINT) without waiting for it.
  void signal(int number);
  // Waits up to `patience` for the server to end: its exit status, or -1
  // when a signal ended it or the patience ran out (then it is killed).
  int waitForExit(std::chrono::seconds patience);

  int port() const { return port_; }
  // Where the operator's metrics are served (--metrics 127.0.0.1:0); 0 when
  // they are not.
  int metricsPort() const { return metricsPort_; }

  // The server's peak resident memory so far, in bytes (VmHWM).
  std::uint64_t peakMemory() const;

  // What the server has written on standard error so far.
  std::string log() const;

  // A client of this server, with deadlines of a few seconds; with `from`,
  // its connections come from that loopback address (127.0.0.N), as another
  // machine's would, each address holding its own share of the connections.
  httplib::Client client(const char* from = nullptr) const;

 private:
  pid_t child_ = -1;
  int port_ = 0;
  int metricsPort_ = 0;
  std::string logFile_;
};

// Runs the built pakupaku-ranking with `arguments` to its end: its exit
// status (-1 when a signal or the deadline ended it) and what it wrote.
struct RankingRun {
  int status = -1;
  std::string output;
  std::string error;
};
RankingRun runRanking(const std::vector<std::string>& arguments);

}  // namespace pakupaku::support
