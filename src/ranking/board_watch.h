// How this server knows that a board changed, so that a kept answer
// (kept_answers.h) is never sent past a change. Each board has an epoch of
// this server's own: it moves when this server keeps an entry of the board,
// and when a thread of its own, reading the store's generations every
// kGenerationPoll, finds the board's generation moved (an entry kept by
// another server, or one taken out by the `remove` command). While those
// reads have not succeeded for kGenerationsStale (the store stalled or
// down), no kept answer is vouched for. A client that entered carries its
// entry's generation in a cookie: a request naming a generation newer than
// this server has seen is answered from the store, and the thread reads the
// generations at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ranking/kept_answers.h"
#include "ranking/request.h"
#include "ranking/store.h"

namespace pakupaku::ranking {

// How often the store's generations are read.
inline constexpr std::chrono::milliseconds kGenerationPoll{250};

// How long the last read of the generations vouches for the kept answers:
// past it, they are not sent.
inline constexpr std::chrono::milliseconds kGenerationsStale{1000};

// How long a client's browser keeps the generation of the entry it sent
// (the cookie's Max-Age): well past the time the other servers take to see
// it.
inline constexpr std::chrono::seconds kSeenCookieAge{30};

// The cookies the generations travel in, one for each board.
inline constexpr std::string_view kProvedCookie = "seen-proved";
inline constexpr std::string_view kClaimsCookie = "seen-claims";

class BoardWatch {
 public:
  // Reads the generations once now, then on the thread it starts, every
  // `interval`. `store` must outlive it.
  explicit BoardWatch(Store& store, std::chrono::milliseconds interval = kGenerationPoll,
                      std::chrono::milliseconds stale = kGenerationsStale);
  // Stops the thread; a read under way ends by its deadline.
  ~BoardWatch();
  BoardWatch(const BoardWatch&) = delete;
  BoardWatch& operator=(const BoardWatch&) = delete;

  // The boards' epochs now. Never waits.
  Epochs epochs() const;

  // Whether the generations were read within the stale time, and the last
  // read did not fail, so that a kept answer that stands may be sent. Never
  // waits.
  bool current() const;

  // This server kept an entry proved so, its board then at `generation`.
  void entered(Proof proof, std::int64_t generation);

  // Whether the generations a request's cookies carry for `boards`
  // (drawn::) are newer than those this server has seen; if they are, the
  // thread reads the generations at once. Never waits for the store.
  bool behind(const Request& request, unsigned boards);

  // The generations as this server has seen them.
  Generations seen() const;

 private:
  void poll();
  void polling();
  // Takes `generation` as seen for a board, moving its epoch when it is
  // newer than the one seen before.
  static void see(std::atomic<std::int64_t>& seen, std::atomic<std::uint64_t>& epoch,
                  std::int64_t generation);

  Store& store_;
  const std::chrono::milliseconds interval_;
  const std::chrono::milliseconds stale_;
  std::atomic<std::uint64_t> provedEpoch_{0};
  std::atomic<std::uint64_t> claimsEpoch_{0};
  std::atomic<std::int64_t> provedSeen_{0};
  std::atomic<std::int64_t> claimsSeen_{0};
  // When the last read that succeeded began, in steady_clock's ticks (set
  // first to a time long enough ago to vouch for nothing).
  std::atomic<std::chrono::steady_clock::rep> read_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool lookNow_ = false;
  std::thread thread_;  // last: started once the rest is made
};

// The Set-Cookie value that carries `generation` of the board an entry
// proved so went to, for a client's next reads.
std::string seenCookie(Proof proof, std::int64_t generation);

}  // namespace pakupaku::ranking
