// Whether the ranking can take entries, for /healthz and a load balancer in
// front of several servers. A thread of its own asks the store (its check,
// within kCheckDeadline) every kProbeInterval and keeps the answer, so that
// /healthz answers at once from it whatever the store is doing; a probe that
// has not come back within kProbeOverdue counts as a store that cannot take
// entries, and so, from the moment a write finds no room until one commits
// or the store finds room again, does a store whose writes fail so. Each
// change of the answer the probe sees is logged with the store's words.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "ranking/http_server.h"
#include "ranking/log.h"
#include "ranking/store.h"

namespace pakupaku::ranking {

// How often the store is asked.
inline constexpr std::chrono::milliseconds kProbeInterval{1000};

// How long the last answer stands for the store's state: past it (a probe
// under way that long, or none made since), the store counts as unavailable.
inline constexpr std::chrono::milliseconds kProbeOverdue{2500};

// What /healthz says, and a client waiting on a 503 is told to wait before
// asking again, in seconds.
inline constexpr int kRetryAfterSeconds = 2;

class Health {
 public:
  // Asks the store once now, then on the thread it starts. `store` and `log`
  // must outlive it.
  Health(Store& store, Log& log);
  ~Health();
  Health(const Health&) = delete;
  Health& operator=(const Health&) = delete;

  struct State {
    bool ok = false;
    std::string why;  // the store's words when not ok
    std::chrono::milliseconds age{0};  // since the answer was taken
  };
  // The store's state as last found; never waits for the store.
  State state() const;

 private:
  void probe();
  void probing();

  Store& store_;
  Log& log_;
  mutable std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  bool ok_ = false;
  std::string why_;
  std::chrono::steady_clock::time_point answered_;
  State logged_{true, {}, {}};  // what the log last said, on the probe's thread
  std::thread thread_;  // last: started once the rest is made
};

// /healthz's answer from `health`: 200 while the store takes entries, 503
// (with Retry-After) while it cannot, in plain words.
Response healthAnswer(const Health& health);

}  // namespace pakupaku::ranking
