// pakupaku-ranking: serves the ranking of the game's scores over HTTP (and
// the web page's folder beside it), or removes one entry from the ranking.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ranking/connection_limits.h"
#include "ranking/open_store.h"
#include "ranking/options.h"
#include "ranking/rate_limit.h"
#include "ranking/routes.h"

namespace {

using pakupaku::ranking::Options;

constexpr int kUsageStatus = 2;

int removeEntry(pakupaku::ranking::Store& store, long long id) {
  if (!store.remove(id)) {
    std::fprintf(stderr, "pakupaku-ranking: there is no entry %lld\n", id);
    return 1;
  }
  std::printf("removed entry %lld\n", id);
  return 0;
}

int serve(const Options& options, pakupaku::ranking::Store& store) {
  // A store that cannot take entries yet (its database down, its file
  // read-only) is served all the same: reads answer when they can, the rest
  // answers 503 until it can, and /healthz says why.
  try {
    store.check();
  } catch (const pakupaku::ranking::StoreError& error) {
    std::fprintf(stderr, "pakupaku-ranking: the ranking cannot take entries yet: %s\n",
                 error.what());
  }
  pakupaku::ranking::RateLimit limit(options.perMinute);
  pakupaku::ranking::GamePages pages;
  httplib::Server server;
  pakupaku::ranking::addRoutes(server, store, limit, pages, options.trustProxy);
  if (!options.site.empty() && !server.set_mount_point("/", options.site)) {
    std::fprintf(stderr, "pakupaku-ranking: --site %s is not a folder\n", options.site.c_str());
    return kUsageStatus;
  }
  // The web page's service worker and its module scripts.
  server.set_file_extension_and_mimetype_mapping("mjs", "text/javascript");
  server.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
  server.set_file_extension_and_mimetype_mapping("webmanifest", "application/manifest+json");
  pakupaku::ranking::applyConnectionLimits(server);

  int port = options.port;
  const bool bound = port == 0 ? (port = server.bind_to_any_port(options.host)) > 0
                               : server.bind_to_port(options.host, port);
  if (!bound) {
    std::fprintf(stderr, "pakupaku-ranking: cannot listen on %s:%d\n", options.host.c_str(),
                 options.port);
    return 1;
  }
  const bool bracketed = options.host.find(':') != std::string::npos;
  std::printf("pakupaku-ranking: serving http://%s%s%s:%d/~hakoniwa/index.htm\n",
              bracketed ? "[" : "", options.host.c_str(), bracketed ? "]" : "", port);
  std::fflush(stdout);
  // The server runs on a thread of its own; this one waits for SIGINT or
  // SIGTERM (blocked everywhere, so only this wait takes them), which that
  // thread also sends when the server ends by itself. A stop asked before the
  // server is up does nothing, so it is asked again until the server ends.
  std::atomic<bool> ended = false;
  bool served = false;
  std::thread listener([&] {
    served = server.listen_after_bind();
    ended = true;
    kill(getpid(), SIGTERM);
  });
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGTERM);
  int taken = 0;
  sigwait(&stopping, &taken);
  while (!ended) {
    server.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  listener.join();
  return served ? 0 : 1;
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

  const Options options =
      pakupaku::ranking::readOptions(std::vector<std::string>(argv + 1, argv + argc));
  switch (options.request) {
    case Options::Request::help:
      std::fputs(pakupaku::ranking::kUsage, stdout);
      return 0;
    case Options::Request::usageError:
      std::fprintf(stderr, "pakupaku-ranking: %s\n%s", options.fault.c_str(),
                   pakupaku::ranking::kUsage);
      return kUsageStatus;
    case Options::Request::serve:
    case Options::Request::remove:
      break;
  }
  try {
    const std::unique_ptr<pakupaku::ranking::Store> store =
        pakupaku::ranking::openStore(options.database);
    return options.request == Options::Request::remove ? removeEntry(*store, options.removeId)
                                                       : serve(options, *store);
  } catch (const pakupaku::ranking::StoreError& error) {
    std::fprintf(stderr, "pakupaku-ranking: %s\n", error.what());
    return 1;
  }
}
