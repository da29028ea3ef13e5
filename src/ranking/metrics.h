// The operator's metrics, in Prometheus' text format, served at /metrics on
// a listener of their own (never the public one): requests by route and
// status, their latency, submissions by outcome, the records' replay time,
// the requests refused for want of a replay turn, store failures, log lines
// dropped, the store's connections, and the kept answers' hits, misses and
// bytes. They count what the log is
// told (a LogWatcher), so every request the transport answers is counted
// once; the store's connections are read when the metrics are asked for.
// Every label takes its value from a small fixed set, whatever a client
// sends, so no client can grow what the server keeps.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "ranking/kept_answers.h"
#include "ranking/log.h"
#include "ranking/store.h"

namespace prometheus {
class Exposer;
class Registry;
}  // namespace prometheus

namespace pakupaku::ranking {

// The route a path names, as a label: the ranking's pages and JSON each by
// name, "redirect" for its short addresses, "other" for any other path of
// the ranking, "site" for the web page's folder (or what is not there), and
// "unread" for a request that was not read as far as its path.
std::string_view routeLabel(std::string_view path);

// What became of an entry sent with POST, as labels: "entered", "repeat"
// (the game or the claim was entered before, or was removed and barred),
// "unanswered", or "refused" with the reason its status says.
struct Outcome {
  std::string_view outcome;
  std::string_view reason;  // empty unless refused
};
Outcome outcomeOf(int status);

// Reads the store's connections when the metrics are asked for.
class PoolCollectable;
// Reads the kept answers' counts when the metrics are asked for.
class KeptCollectable;

class Metrics final : public LogWatcher {
 public:
  // Serves the metrics on `host`:`port`, `host` a numeric IPv4 address
  // (port 0: any free port, which port() says). `store` must outlive them. Throws std::runtime_error when the
  // address cannot be listened on.
  Metrics(const Store& store, const std::string& host, int port);
  ~Metrics() override;
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  int port() const { return port_; }

  void access(const AccessLine& line) override;
  void storeFailure() override;
  void replayed(std::chrono::nanoseconds took) override;
  // A log line dropped, the log's queue being full (log_queue.h).
  void logLineDropped();
  void busy(Work work) override;
  // Counts the kept answers' hits and misses, and the bytes they take, when
  // the metrics are asked for. `kept` must outlive the metrics.
  void countKept(const KeptAnswers& kept);

  struct Families;

 private:
  std::shared_ptr<prometheus::Registry> registry_;
  std::unique_ptr<Families> families_;
  std::shared_ptr<PoolCollectable> pool_;
  std::shared_ptr<KeptCollectable> kept_;
  std::unique_ptr<prometheus::Exposer> exposer_;  // last: stops serving first
  int port_ = 0;
};

}  // namespace pakupaku::ranking
