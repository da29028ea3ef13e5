/*
 * Bounds work done at once by counting turns taken and requests waiting under one mutex; take
 * waits on freed_, and a Turn that is destroyed or overwritten gives its turn back and wakes one
 * waiter.
 */
#include "ranking/turns.h"

namespace pakupaku::ranking {

Turns::Turns(int count, int mostWaiting) : count_(count), mostWaiting_(mostWaiting) {}

Turns::Turn::~Turn() {
  if (turns_ != nullptr) turns_->giveBack();
}

Turns::Turn& Turns::Turn::operator=(Turn&& other) noexcept {
  if (this != &other) {
    if (turns_ != nullptr) turns_->giveBack();
    turns_ = other.turns_;
    waited_ = other.waited_;
    other.turns_ = nullptr;
  }
  return *this;
}

std::optional<Turns::Turn> Turns::take(std::chrono::steady_clock::duration wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock lock(mutex_);
  const bool waited = taken_ >= count_;
  if (waited) {
    // With Turns(1, 1), one turn held and one caller waiting, a further caller is refused at once.
    if (waiting_ >= mostWaiting_) return std::nullopt;
    ++waiting_;
    // The deadline was fixed before the lock was taken, so time spent getting the mutex counts
    // against the wait.
    const bool free = freed_.wait_until(lock, deadline, [this] { return taken_ < count_; });
    --waiting_;
    if (!free) return std::nullopt;
  }
  ++taken_;
  return Turn(this, waited);
}

int Turns::taken() {
  std::lock_guard lock(mutex_);
  return taken_;
}

int Turns::waiting() {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void Turns::giveBack() {
  {
    std::lock_guard lock(mutex_);
    --taken_;
  }
  freed_.notify_one();
}

}  // namespace pakupaku::ranking
