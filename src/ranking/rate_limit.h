// The limit on how many entries one client address may send in a minute: a
// sliding window of the last minute's submissions per address, kept in memory
// only (no address reaches the database) and forgotten once a minute has
// passed without one. Safe to call from every server thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pakupaku::ranking {

class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RateLimit(int perMinute) : perMinute_(perMinute) {}

  // Counts a submission from `address` at `now`. Zero when it is within the
  // limit; otherwise it is not counted, and the answer is how many whole
  // seconds to wait before the oldest one of the minute leaves the window.
  std::int64_t admit(const std::string& address, Clock::time_point now);

 private:
  int perMinute_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> recent_;
  Clock::time_point lastSweep_{};
};

}  // namespace pakupaku::ranking
