/*
 * Turns what the log is told about requests, replays, store failures, dropped lines and busy
 * refusals into Prometheus counters and histograms in one registry, and serves them through an
 * Exposer on an address of their own. A request's path is reduced by routeOf to one place in
 * kRouteLabels and its status is clamped, so every label comes from a fixed set. access then
 * reaches its series through atomic pointers in Families, which the family makes on first use. The
 * store's connections and the kept answers' counts are instead read by two Collectables each time
 * the metrics are scraped. The constructor builds families_ before it makes the exposer, and
 * registers the registry and the pool only once a port is listened on.
 */
#include "ranking/metrics.h"

#include <prometheus/collectable.h>
#include <prometheus/counter.h>
#include <prometheus/exposer.h>
#include <prometheus/family.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "ranking/paths.h"

namespace pakupaku::ranking {
namespace {

// Seconds, from a fast page to a store that makes a request wait.
const prometheus::Histogram::BucketBoundaries kRequestSeconds{
    0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
// Seconds, from a short game to a record of the whole 64 KiB.
const prometheus::Histogram::BucketBoundaries kReplaySeconds{
    0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5};

// Drops the last character, taken to be the folder's slash: "/a/" gives "/a". An empty folder
// stays empty, since substr clamps the wrapped count.
constexpr std::string_view withoutSlash(std::string_view folder) {
  return folder.substr(0, folder.size() - 1);
}

// Prometheus' buckets are in seconds: 1500000 ns gives 0.0015.
double secondsOf(std::chrono::nanoseconds took) {
  return std::chrono::duration<double>(took).count();
}

// One unlabelled series for a Collectable's answer; any type but Counter has its value written as
// a gauge.
prometheus::MetricFamily family(std::string name, std::string help, prometheus::MetricType type,
                                double value) {
  prometheus::ClientMetric metric;
  if (type == prometheus::MetricType::Counter) {
    metric.counter.value = value;
  } else {
    metric.gauge.value = value;
  }
  return {std::move(name), std::move(help), type, {metric}};
}

}  // namespace

namespace {

// Every route label, each once; a request's series are found by its label's
// place here.
constexpr std::string_view kRouteLabels[] = {
    "unread", "healthz", "redirect", "site",         "other",      "index",   "extra",  "claims",
    "search", "game",    "enter_form", "style", "entries_json", "entry_json", "openapi", "entries",
};
// Sizes the per-route arrays in Families.
constexpr std::size_t kRouteCount = std::size(kRouteLabels);

// In the constexpr kRoutes table, a label missing from kRouteLabels turns the throw into a compile
// error; in routeOf's plain returns it would throw logic_error when reached.
constexpr std::size_t routeNumber(std::string_view label) {
  for (std::size_t at = 0; at < kRouteCount; ++at) {
    if (kRouteLabels[at] == label) return at;
  }
  throw std::logic_error("not a route label");
}

// The place of the route `path` names in kRouteLabels.
std::size_t routeOf(std::string_view path) {
  // A request cut off before its path has an empty path.
  if (path.empty()) return routeNumber("unread");
  // Only an exact match counts: "/healthz/" falls through to "site".
  if (path == kHealth) return routeNumber("healthz");
  // The root without its slash, and a folder without its own, are sent on.
  if (path == withoutSlash(kRankingRoot)) return routeNumber("redirect");
  // "/~hakoniwax" shares the root's letters but not its slash, so it is "site".
  if (!path.starts_with(kRankingRoot)) return routeNumber("site");
  // The ranking's own addresses, each its own label.
  static constexpr struct {
    std::string_view name;
    std::size_t route;
    bool prefix;
  } kRoutes[] = {
      {paths::kIndex, routeNumber("index"), false},
      {paths::kExtra, routeNumber("extra"), false},
      {paths::kClaims, routeNumber("claims"), false},
      {paths::kSearch, routeNumber("search"), false},
      {paths::kGames, routeNumber("game"), true},
      {paths::kEnter, routeNumber("enter_form"), false},
      {paths::kStyleSheetFile, routeNumber("style"), false},
      {paths::kEntriesJson, routeNumber("entries_json"), false},
      {paths::kEntryFolder, routeNumber("entry_json"), true},
      {paths::kOpenApi, routeNumber("openapi"), false},
      {paths::kEntries, routeNumber("entries"), false},
      {"", routeNumber("redirect"), false},
      {withoutSlash(paths::kExtra), routeNumber("redirect"), false},
  };
  // What follows the root; the root itself leaves an empty name, which the "" entry sends to
  // "redirect". The first entry that fits wins, so the order decides when a prefix and an exact
  // name both fit.
  const std::string_view name = path.substr(kRankingRoot.size());
  for (const auto& route : kRoutes) {
    if (route.prefix ? name.starts_with(route.name) : name == route.name) return route.route;
  }
  // Any other address under the root, such as "index.html" or bytes that are not text, shares one
  // label.
  return routeNumber("other");
}

// Statuses whose series are remembered once found; any other is looked up
// each time.
constexpr int kRememberedStatuses = 600;

}  // namespace

std::string_view routeLabel(std::string_view path) { return kRouteLabels[routeOf(path)]; }

// A linear search of the table: 201 gives entered, 0 gives unanswered, and a status not listed,
// such as 404 or a negative one, gives refused with reason "other".
Outcome outcomeOf(int status) {
  static constexpr struct {
    int status;
    Outcome outcome;
  } kOutcomes[] = {
      {201, {"entered", {}}},
      {409, {"repeat", {}}},
      {0, {"unanswered", {}}},
      {400, {"refused", "malformed"}},
      {403, {"refused", "cross_site"}},
      {411, {"refused", "no_length"}},
      {413, {"refused", "too_large"}},
      {415, {"refused", "media_type"}},
      {422, {"refused", "not_proved"}},
      {429, {"refused", "rate_limited"}},
      {431, {"refused", "headers_too_large"}},
      {500, {"refused", "failure"}},
      {503, {"refused", "store_unavailable"}},
  };
  for (const auto& known : kOutcomes) {
    if (known.status == status) return known.outcome;
  }
  return {"refused", "other"};
}

// References into families and series the registry owns; registry_ is declared before families_,
// so it is destroyed after them.
struct Metrics::Families {
  prometheus::Family<prometheus::Counter>& requests;
  prometheus::Family<prometheus::Histogram>& latency;
  prometheus::Family<prometheus::Counter>& submissions;
  prometheus::Histogram& replay;
  prometheus::Counter& storeFailures;
  prometheus::Counter& droppedLines;
  prometheus::Counter& busySubmissions;
  prometheus::Counter& busyGamePages;
  // Each route's and status's series once its family has made it, so that
  // a request finds its series without the family's lock and the hashing of
  // its labels. A series is made by the first request counted in it, so the
  // metrics show only the series that have counted.
  std::array<std::array<std::atomic<prometheus::Counter*>, kRememberedStatuses>, kRouteCount>
      requestsBy{};
  // One histogram per route, shared by all its statuses.
  std::array<std::atomic<prometheus::Histogram*>, kRouteCount> latencyBy{};
};

// Reads the store's pool statistics on each Collect call, that is on each scrape, as five
// unlabelled families; the Store must outlive it.
class PoolCollectable final : public prometheus::Collectable {
 public:
  explicit PoolCollectable(const Store& store) : store_(store) {}

  std::vector<prometheus::MetricFamily> Collect() const override {
    using prometheus::MetricType;
    const PoolStats pool = store_.poolStats();
    return {
        family("pakupaku_ranking_store_connections", "Connections to the store kept open.",
               MetricType::Gauge, pool.connections),
        family("pakupaku_ranking_store_connections_in_use",
               "Connections to the store lent to a request just now.", MetricType::Gauge,
               pool.inUse),
        family("pakupaku_ranking_store_connection_waits_total",
               "Requests that had to wait for a connection to the store.", MetricType::Counter,
               static_cast<double>(pool.waited)),
        family("pakupaku_ranking_store_connection_timeouts_total",
               "Requests that gave up waiting for a connection to the store.",
               MetricType::Counter, static_cast<double>(pool.timedOut)),
        family("pakupaku_ranking_store_deadlines_passed_total",
               "Store calls given up at their deadline, their statements cancelled.",
               MetricType::Counter, static_cast<double>(pool.expired)),
    };
  }

 private:
  const Store& store_;
};

// The kept answers' counts, read when the metrics are asked for.
class KeptCollectable final : public prometheus::Collectable {
 public:
  explicit KeptCollectable(const KeptAnswers& kept) : kept_(kept) {}

  // One family with a "hit" and a "miss" series, both always present even at zero, and one gauge
  // for the bytes, all from a single counts() read.
  std::vector<prometheus::MetricFamily> Collect() const override {
    const KeptAnswers::Counts counts = kept_.counts();
    prometheus::MetricFamily lookups{"pakupaku_ranking_kept_answers_total",
                                     "Requests for an answer that is kept: sent as kept (hit), "
                                     "or made from the store (miss).",
                                     prometheus::MetricType::Counter,
                                     {}};
    for (const auto& [outcome, value] : {std::pair{"hit", counts.hits}, {"miss", counts.misses}}) {
      prometheus::ClientMetric metric;
      metric.label.push_back({"outcome", outcome});
      metric.counter.value = static_cast<double>(value);
      lookups.metric.push_back(std::move(metric));
    }
    return {std::move(lookups),
            family("pakupaku_ranking_kept_answers_bytes",
                   "Memory the kept answers take, their compressed copies included.",
                   prometheus::MetricType::Gauge, static_cast<double>(counts.bytes))};
  }

 private:
  const KeptAnswers& kept_;
};

Metrics::Metrics(const Store& store, const std::string& host, int port)
    : registry_(std::make_shared<prometheus::Registry>()),
      pool_(std::make_shared<PoolCollectable>(store)) {
  // No series yet: access adds one for each route and status it first sees.
  auto& requests = prometheus::BuildCounter()
                       .Name("pakupaku_ranking_requests_total")
                       .Help("Requests answered (status 0: ended without an answer), by route.")
                       .Register(*registry_);
  auto& latency = prometheus::BuildHistogram()
                      .Name("pakupaku_ranking_request_duration_seconds")
                      .Help("Time from a request's first line to the end of its answer.")
                      .Register(*registry_);
  auto& submissions = prometheus::BuildCounter()
                          .Name("pakupaku_ranking_submissions_total")
                          .Help("Entries sent, by what became of them.")
                          .Register(*registry_);
  // The single unlabelled series is added now, so the histogram shows before the first replay.
  auto& replay = prometheus::BuildHistogram()
                     .Name("pakupaku_ranking_replay_duration_seconds")
                     .Help("Time to replay a submitted record.")
                     .Register(*registry_)
                     .Add({}, kReplaySeconds);
  auto& storeFailures = prometheus::BuildCounter()
                            .Name("pakupaku_ranking_store_errors_total")
                            .Help("Failures of the store (each also in the log).")
                            .Register(*registry_)
                            .Add({});
  auto& droppedLines = prometheus::BuildCounter()
                           .Name("pakupaku_ranking_log_lines_dropped_total")
                           .Help("Log lines dropped, written faster than the log could take them.")
                           .Register(*registry_)
                           .Add({});
  auto& busy = prometheus::BuildCounter()
                   .Name("pakupaku_ranking_busy_total")
                   .Help(
                       "Requests answered 503 because every replay turn stayed taken "
                       "through their wait, by the work they waited for.")
                   .Register(*registry_);
  // Both busy series are made here, so each shows at zero before any request is refused.
  families_ = std::make_unique<Families>(requests, latency, submissions, replay, storeFailures,
                                         droppedLines, busy.Add({{"work", "submission"}}),
                                         busy.Add({{"work", "game_page"}}));
  // The library takes a numeric IPv4 address with its port.
  const std::string address = host + ":" + std::to_string(port);
  try {
    // The options are key and value pairs for the embedded server: the address to listen on and
    // two serving threads.
    exposer_ = std::make_unique<prometheus::Exposer>(
        std::vector<std::string>{"listening_ports", address, "num_threads", "2"});
  } catch (const std::exception& error) {
    // The library's own error is kept, with the address put in front of it.
    throw std::runtime_error("cannot serve the metrics on " + address + ": " + error.what());
  }
  // With port 0, the port the system chose is read back here; a listener with no port counts as a
  // failure.
  const std::vector<int> ports = exposer_->GetListeningPorts();
  if (ports.empty()) throw std::runtime_error("cannot serve the metrics on " + address);
  port_ = ports.front();
  // The kept answers' collectable is registered later, by countKept.
  exposer_->RegisterCollectable(registry_);
  exposer_->RegisterCollectable(pool_);
}

Metrics::~Metrics() = default;

namespace {

// The series `make` finds in its family, remembered in `kept`. The family
// gives every caller the same series, so two threads that both make it
// remember the same.
template <typename Metric, typename Make>
Metric& remembered(std::atomic<Metric*>& kept, const Make& make) {
  // The acquire load pairs with the release store, so a thread that sees the pointer also sees the
  // series as the family made it. A race only makes the series twice through the family, which
  // returns the same one.
  Metric* known = kept.load(std::memory_order_acquire);
  if (known == nullptr) {
    known = &make();
    kept.store(known, std::memory_order_release);
  }
  return *known;
}

}  // namespace

// For "/~hakoniwa/games/12" answered 200, the route is "game" and the counter kept is
// requestsBy[9][200]. Latency is observed for every request, whatever its status.
void Metrics::access(const AccessLine& line) {
  const std::size_t route = routeOf(line.route);
  // Copied into a std::string because Prometheus labels hold strings.
  const std::string label(kRouteLabels[route]);
  // A negative status is counted as 0, which keeps it inside requestsBy's range.
  const int status = std::max(line.status, 0);
  const auto requests = [&]() -> prometheus::Counter& {
    return families_->requests.Add({{"route", label}, {"status", std::to_string(status)}});
  };
  // A status of 600 or more is not remembered: its series is looked up through the family's lock
  // on each request.
  if (status < kRememberedStatuses) {
    remembered(families_->requestsBy[route][static_cast<std::size_t>(status)], requests)
        .Increment();
  } else {
    requests().Increment();
  }
  remembered(families_->latencyBy[route], [&]() -> prometheus::Histogram& {
    return families_->latency.Add({{"route", label}}, kRequestSeconds);
  }).Observe(secondsOf(line.took));
  // Only a POST to the exact entries address counts as a submission. outcomeOf sees the status
  // before clamping, so a negative status counts as refused with reason "other".
  if (line.method == "POST" && line.route == rankingAddress(paths::kEntries)) {
    const Outcome outcome = outcomeOf(line.status);
    prometheus::Labels labels{{"outcome", std::string(outcome.outcome)}};
    // Only refused outcomes have a reason, so entered, repeat and unanswered each form one series
    // without one.
    if (!outcome.reason.empty()) labels.emplace("reason", std::string(outcome.reason));
    // Submissions are looked up through the family on each call, not remembered.
    families_->submissions.Add(labels).Increment();
  }
}

// Counts the kept answers from the next scrape on.
void Metrics::countKept(const KeptAnswers& kept) {
  kept_ = std::make_shared<KeptCollectable>(kept);
  exposer_->RegisterCollectable(kept_);
}

void Metrics::storeFailure() { families_->storeFailures.Increment(); }

void Metrics::logLineDropped() { families_->droppedLines.Increment(); }

void Metrics::replayed(std::chrono::nanoseconds took) {
  families_->replay.Observe(secondsOf(took));
}

// Any Work other than submission counts as a game page.
void Metrics::busy(Work work) {
  (work == Work::submission ? families_->busySubmissions : families_->busyGamePages).Increment();
}

}  // namespace pakupaku::ranking
