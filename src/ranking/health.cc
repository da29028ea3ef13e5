#include "ranking/health.h"

#include <exception>
#include <optional>
#include <utility>

#include "ranking/reply.h"

namespace pakupaku::ranking {

Health::Health(Store& store, Log& log) : store_(store), log_(log) {
  probe();
  thread_ = std::thread([this] { probing(); });
}

Health::~Health() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  // A probe under way ends by its deadline.
  thread_.join();
}

void Health::probe() {
  bool ok = true;
  std::string why;
  try {
    store_.check();
  } catch (const std::exception& error) {
    // A store error, or any other failure of the check (no memory, no
    // thread): either way the store cannot be said to take entries.
    ok = false;
    why = error.what();
  }
  {
    std::lock_guard lock(mutex_);
    ok_ = ok;
    why_ = why;
    answered_ = std::chrono::steady_clock::now();
  }
  // The log tells each change of what /healthz says, with why.
  const State now = state();
  const bool changed = now.ok != logged_.ok || now.why != logged_.why;
  logged_ = now;
  if (changed && !now.ok) log_.storeFailure("the ranking cannot take entries: " + now.why);
}

void Health::probing() {
  std::unique_lock lock(mutex_);
  while (!stop_.wait_for(lock, kProbeInterval, [this] { return stopping_; })) {
    lock.unlock();
    probe();
    lock.lock();
  }
}

Health::State Health::state() const {
  std::lock_guard lock(mutex_);
  State state;
  state.age = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - answered_);
  state.ok = ok_;
  state.why = why_;
  if (state.ok) {
    // A write that failed for want of room says so before the next probe.
    if (std::optional<std::string> failing = store_.writesFailing()) {
      state.ok = false;
      state.why = std::move(*failing);
    }
  }
  if (state.age > kProbeOverdue) {
    state.ok = false;
    state.why = "the store has not answered the health check for " +
                std::to_string(state.age.count()) + " ms";
  }
  return state;
}

Response healthAnswer(const Health& health) {
  if (health.state().ok) return send(status::kOk, "the ranking is served\n", kPlainText);
  Response response =
      send(status::kUnavailable, "the ranking cannot take entries just now\n", kPlainText);
  setHeader(response, "Retry-After", std::to_string(kRetryAfterSeconds));
  return response;
}

}  // namespace pakupaku::ranking
