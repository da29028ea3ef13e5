// pakupaku-ranking: serves the ranking of the game's scores over HTTP (and
// the web page's folder beside it, and the operator's metrics apart), removes
// one entry from the ranking, or copies a live SQLite ranking.
#include <malloc.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ranking/backup.h"
#include "ranking/board_watch.h"
#include "ranking/health.h"
#include "ranking/http_server.h"
#include "ranking/kept_answers.h"
#include "ranking/listener.h"
#include "ranking/log.h"
#include "ranking/log_queue.h"
#include "ranking/metrics.h"
#include "ranking/open_store.h"
#include "ranking/options.h"
#include "ranking/paths.h"
#include "ranking/postgres_store.h"
#include "ranking/rate_limit.h"
#include "ranking/routes.h"
#include "ranking/service.h"
#include "ranking/site.h"

namespace {

using pakupaku::ranking::Options;

constexpr int kUsageStatus = 2;

// The C library's memory arenas the server's threads share. Each arena keeps
// memory a replay or a game's pages freed; with one for every few of the
// answering threads, as the library would give, a burst of replays on many
// threads leaves that much more of the server resident.
constexpr int kMemoryArenas = 2;

int removeEntry(pakupaku::ranking::Store& store, long long id, bool allowAgain) {
  using pakupaku::ranking::Removal;
  switch (store.remove(id, allowAgain)) {
    case Removal::removed:
      if (allowAgain) {
        std::printf("removed entry %lld; its game may be entered again\n", id);
      } else {
        std::printf(
            "removed entry %lld; its game may not be entered again (remove %lld --allow-again "
            "lifts that)\n",
            id, id);
      }
      return 0;
    case Removal::barLifted:
      std::printf("entry %lld was removed before; its game may be entered again now\n", id);
      return 0;
    case Removal::nothing:
      break;
  }
  std::fprintf(stderr, "pakupaku-ranking: there is no entry %lld%s\n", id,
               allowAgain ? ", and no bar of one removed before" : "");
  return 1;
}

// Says, on one line, which entries opening the store took off the boards.
void tellSetAside(const pakupaku::ranking::Store& store) {
  const std::vector<std::int64_t> ids = store.setAsideWhenOpened();
  if (ids.empty()) return;
  std::string line =
      "pakupaku-ranking: the ranking was brought to this version's schema; these entries repeat "
      "a game or a claim entered before under a lower number, and stay in the database on no "
      "board:";
  for (std::size_t at = 0; at < ids.size(); ++at) {
    line += (at == 0 ? " " : ", ") + std::to_string(ids[at]);
  }
  line += "\n";
  std::fputs(line.c_str(), stderr);
}

// A copy of the SQLite ranking while servers use it; a PostgreSQL ranking
// has its own tools.
int backUp(const Options& options) {
  if (pakupaku::ranking::isPostgresAddress(options.database)) {
    // The address is not repeated: it may hold a password.
    std::string words =
        "pakupaku-ranking: the ranking is kept in PostgreSQL, which backs it up itself while it "
        "is served: pg_dump --format=custom --file=";
    words += options.backupFile;
    words += " with the same address copies it, and pg_restore puts it back\n";
    std::fputs(words.c_str(), stderr);
    return 1;
  }
  pakupaku::ranking::backUpRanking(options.database, options.backupFile);
  std::printf("pakupaku-ranking: copied %s to %s\n", options.database.c_str(),
              options.backupFile.c_str());
  return 0;
}

std::string addressText(const std::string& host, int port) {
  const bool bracketed = host.find(':') != std::string::npos;
  std::string text = bracketed ? "[" : "";
  text += host;
  if (bracketed) text += "]";
  text += ":";
  text += std::to_string(port);
  return text;
}

int serve(const Options& options, pakupaku::ranking::Store& store, const sigset_t& stopping) {
  std::optional<pakupaku::ranking::Site> site;
  if (!options.site.empty()) {
    try {
      site.emplace(options.site);
    } catch (const std::runtime_error& error) {
      std::fprintf(stderr, "pakupaku-ranking: --site %s is not a folder: %s\n",
                   options.site.c_str(), error.what());
      return kUsageStatus;
    }
  }
  // The answers kept once made, which the metrics count.
  pakupaku::ranking::KeptAnswers kept;
  // The operator's metrics, on their own listener, begin before the public
  // one and say where they are on the line before it.
  std::unique_ptr<pakupaku::ranking::Metrics> metrics;
  if (!options.metricsHost.empty()) {
    metrics = std::make_unique<pakupaku::ranking::Metrics>(store, options.metricsHost,
                                                           options.metricsPort);
    metrics->countKept(kept);
    std::printf("pakupaku-ranking: metrics at http://%s/metrics\n",
                addressText(options.metricsHost, metrics->port()).c_str());
  }
  if (const std::optional<std::string> fault = pakupaku::ranking::raiseDescriptorLimit()) {
    std::fprintf(stderr, "pakupaku-ranking: %s\n", fault->c_str());
  }
  // The lines go to standard error from a thread of their own.
  pakupaku::ranking::Metrics* counted = metrics.get();
  pakupaku::ranking::LogQueue lines(pakupaku::ranking::standardErrorSink(),
                                    pakupaku::ranking::kLogQueueLines, [counted] {
                                      if (counted != nullptr) counted->logLineDropped();
                                    });
  // Access lines gather a moment before they are written; the others are
  // written at once.
  pakupaku::ranking::Log log(lines.sink(), options.logAddresses, metrics.get(),
                             lines.gatheringSink());
  // A store that cannot take entries yet (its database down, its file
  // read-only) is served all the same: reads answer when they can, the rest
  // answers 503 until it can, and /healthz says why, from the health
  // probe's first answer on (which the log tells).
  const pakupaku::ranking::Health health(store, log);
  pakupaku::ranking::RateLimit limit(options.perMinute);
  // Each page's header leads to the game when the server serves its page.
  const pakupaku::ranking::Frame frame{site.has_value()};
  pakupaku::ranking::GamePages pages(frame);
  // Which boards changed, from the store's generations read every quarter
  // of a second, so that a kept answer is never sent past a change.
  pakupaku::ranking::BoardWatch watch(store);
  pakupaku::ranking::Ranking ranking{store, limit, pages, options.trustProxy, log, frame};
  ranking.health = &health;
  ranking.kept = &kept;
  ranking.watch = &watch;
  const pakupaku::ranking::Listener listener =
      pakupaku::ranking::listenOn(options.host, options.port);
  if (listener.socket < 0) {
    std::fprintf(stderr, "pakupaku-ranking: cannot listen on %s:%d: %s\n", options.host.c_str(),
                 options.port, listener.fault.c_str());
    return 1;
  }
  pakupaku::ranking::HttpServer server(
      listener.socket, pakupaku::ranking::serviceOf(ranking, site ? &*site : nullptr), log,
      options.trustProxy);
  std::printf("pakupaku-ranking: serving http://%s%s\n", addressText(options.host, listener.port).c_str(),
              pakupaku::ranking::rankingAddress(pakupaku::ranking::paths::kIndex).c_str());
  std::fflush(stdout);
  // The server's threads serve; this one waits for SIGINT or SIGTERM
  // (blocked everywhere, so only this wait takes them), then stops them:
  // new connections are refused at once, the requests held are answered.
  int taken = 0;
  sigwait(&stopping, &taken);
  server.stop();
  log.library(std::string("stopped on ") + (taken == SIGINT ? "SIGINT" : "SIGTERM"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Every thread the server starts inherits the blocked signals, so only the
  // stopping thread takes them.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  // A client gone away, or a file grown to the size limit, makes a write fail
  // with its error rather than end the server.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  mallopt(M_ARENA_MAX, kMemoryArenas);

  const Options options =
      pakupaku::ranking::readOptions(std::vector<std::string>(argv + 1, argv + argc));
  switch (options.request) {
    case Options::Request::help:
      std::fputs(pakupaku::ranking::usage().c_str(), stdout);
      return 0;
    case Options::Request::usageError:
      std::fprintf(stderr, "pakupaku-ranking: %s\n%s", options.fault.c_str(),
                   pakupaku::ranking::usage().c_str());
      return kUsageStatus;
    case Options::Request::serve:
    case Options::Request::remove:
    case Options::Request::backup:
      break;
  }
  try {
    // The copy reads the file as it is, without bringing it to this
    // version's schema.
    if (options.request == Options::Request::backup) return backUp(options);
    const std::unique_ptr<pakupaku::ranking::Store> store =
        pakupaku::ranking::openStore(options.database, options.connections);
    tellSetAside(*store);
    return options.request == Options::Request::remove
               ? removeEntry(*store, options.removeId, options.allowAgain)
               : serve(options, *store, stopping);
  } catch (const pakupaku::ranking::StoreError& error) {
    std::fprintf(stderr, "pakupaku-ranking: %s\n", error.what());
    return 1;
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "pakupaku-ranking: %s\n", error.what());
    return 1;
  }
}
