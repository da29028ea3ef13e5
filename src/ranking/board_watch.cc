#include "ranking/board_watch.h"

#include <charconv>
#include <exception>

#include "ranking/paths.h"

namespace pakupaku::ranking {
namespace {

using Clock = std::chrono::steady_clock;

// The generation a request's cookie named `name` carries; 0 for none, or
// for one that is not a number.
std::int64_t cookieGeneration(const Request& request, std::string_view name) {
  const std::optional<std::string_view> value = fieldOf(request.cookies, name);
  if (!value) return 0;
  std::int64_t generation = 0;
  const auto [end, fault] =
      std::from_chars(value->data(), value->data() + value->size(), generation);
  if (fault != std::errc() || end != value->data() + value->size()) return 0;
  return generation;
}

}  // namespace

BoardWatch::BoardWatch(Store& store, std::chrono::milliseconds interval,
                       std::chrono::milliseconds stale)
    : store_(store), interval_(interval), stale_(stale) {
  read_ = (Clock::now() - 2 * stale_).time_since_epoch().count();
  poll();
  thread_ = std::thread([this] { polling(); });
}

BoardWatch::~BoardWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

Epochs BoardWatch::epochs() const { return {provedEpoch_.load(), claimsEpoch_.load()}; }

bool BoardWatch::current() const {
  const Clock::time_point read{Clock::duration(read_.load())};
  return Clock::now() - read < stale_;
}

void BoardWatch::see(std::atomic<std::int64_t>& seen, std::atomic<std::uint64_t>& epoch,
                     std::int64_t generation) {
  std::int64_t before = seen.load();
  while (generation > before) {
    if (seen.compare_exchange_weak(before, generation)) {
      ++epoch;
      return;
    }
  }
}

void BoardWatch::entered(Proof proof, std::int64_t generation) {
  // The epoch moves whatever the generation says: every answer made before
  // the entry was kept is let go, so one that missed an entry another server
  // kept just before it is let go too, and the generation can be taken as
  // seen.
  if (proof == Proof::replayed) {
    ++provedEpoch_;
    see(provedSeen_, provedEpoch_, generation);
  } else {
    ++claimsEpoch_;
    see(claimsSeen_, claimsEpoch_, generation);
  }
}

bool BoardWatch::behind(const Request& request, unsigned boards) {
  if (request.cookies.empty()) return false;
  const bool behind =
      ((boards & drawn::kProved) != 0 &&
       cookieGeneration(request, kProvedCookie) > provedSeen_.load()) ||
      ((boards & drawn::kClaims) != 0 &&
       cookieGeneration(request, kClaimsCookie) > claimsSeen_.load());
  if (behind) {
    {
      std::lock_guard lock(mutex_);
      lookNow_ = true;
    }
    wake_.notify_all();
  }
  return behind;
}

Generations BoardWatch::seen() const { return {provedSeen_.load(), claimsSeen_.load()}; }

void BoardWatch::poll() {
  // The generations are true as of the read's start at the earliest.
  const Clock::time_point began = Clock::now();
  Generations now;
  try {
    now = store_.generations();
  } catch (const std::exception&) {
    // The store could not say: the kept answers are stale from now.
    read_ = (Clock::now() - 2 * stale_).time_since_epoch().count();
    return;
  }
  // A generation that went down (the store put back from a copy) is a
  // change too.
  if (provedSeen_.exchange(now.proved) != now.proved) ++provedEpoch_;
  if (claimsSeen_.exchange(now.claims) != now.claims) ++claimsEpoch_;
  read_ = began.time_since_epoch().count();
}

void BoardWatch::polling() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait_for(lock, interval_, [this] { return stopping_ || lookNow_; });
    if (stopping_) return;
    lookNow_ = false;
    lock.unlock();
    poll();
    lock.lock();
  }
}

std::string seenCookie(Proof proof, std::int64_t generation) {
  std::string cookie(proof == Proof::replayed ? kProvedCookie : kClaimsCookie);
  cookie += "=";
  cookie += std::to_string(generation);
  cookie += "; Max-Age=";
  cookie += std::to_string(kSeenCookieAge.count());
  cookie += "; Path=";
  cookie += kRankingRoot;
  cookie += "; SameSite=Strict; HttpOnly";
  return cookie;
}

}  // namespace pakupaku::ranking
