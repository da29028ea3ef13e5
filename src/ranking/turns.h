// A bound on one kind of work done at once: so many turns, each taken for a
// piece of the work and given back when it ends, so many requests waiting
// for one, and a wait for a turn that ends. A request that gets no turn is
// told to come back later (kBusyRetry, connection_limits.h) instead of
// holding its thread without end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace pakupaku::ranking {

class Turns {
 public:
  // `count` turns at once, and at most `mostWaiting` waiting for one.
  Turns(int count, int mostWaiting);
  Turns(const Turns&) = delete;
  Turns& operator=(const Turns&) = delete;

  // A turn taken, given back when it goes.
  class Turn {
   public:
    Turn(Turn&& other) noexcept : turns_(other.turns_), waited_(other.waited_) {
      other.turns_ = nullptr;
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&& other) noexcept;
    ~Turn();

    // Whether the turn was waited for (every turn was taken when it was asked).
    bool waited() const { return waited_; }

   private:
    friend class Turns;
    Turn(Turns* turns, bool waited) : turns_(turns), waited_(waited) {}
    Turns* turns_;
    bool waited_;
  };

  // A turn as soon as one is free; nothing when none is free within `wait`,
  // or when as many as may wait are waiting already.
  std::optional<Turn> take(std::chrono::steady_clock::duration wait);

  // The turns taken and the requests waiting, just now.
  int taken();
  int waiting();

 private:
  void giveBack();

  const int count_;
  const int mostWaiting_;
  std::mutex mutex_;
  std::condition_variable freed_;
  int taken_ = 0;
  int waiting_ = 0;
};

}  // namespace pakupaku::ranking
