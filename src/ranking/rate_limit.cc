// The sliding window: each address keeps the times of its submissions of the
// last minute; those older drop out as the address comes back, and addresses
// that went quiet are swept out once a minute.
#include "ranking/rate_limit.h"

namespace pakupaku::ranking {
namespace {

constexpr RateLimit::Clock::duration kWindow = std::chrono::minutes(1);

}  // namespace

std::int64_t RateLimit::admit(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (now - lastSweep_ >= kWindow) {
    std::erase_if(recent_, [&](const auto& item) {
      return item.second.empty() || now - item.second.back() >= kWindow;
    });
    lastSweep_ = now;
  }
  std::deque<Clock::time_point>& times = recent_[address];
  while (!times.empty() && now - times.front() >= kWindow) times.pop_front();
  if (static_cast<int>(times.size()) >= perMinute_) {
    if (times.empty()) return std::chrono::ceil<std::chrono::seconds>(kWindow).count();
    const auto wait = times.front() + kWindow - now;
    const std::int64_t seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    return seconds < 1 ? 1 : seconds;
  }
  times.push_back(now);
  return 0;
}

}  // namespace pakupaku::ranking
