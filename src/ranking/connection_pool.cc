/*
 * Lends each connection of a fixed set to one holder at a time. free_ holds the indices not lent
 * and is guarded by mutex_. borrow takes an index from free_, waiting on freed_ while none is
 * free, and a Lease's destructor hands its index back through giveBack, which wakes one waiter.
 * The wait counts are kept under the same mutex for stats.
 */
#include "ranking/connection_pool.h"

#include <algorithm>
#include <string>

#include "ranking/sql_store.h"

namespace pakupaku::ranking {

ConnectionPool::ConnectionPool(std::vector<std::unique_ptr<SqlConnection>> connections,
                               std::chrono::milliseconds wait)
    : connections_(std::move(connections)), wait_(wait) {
  // Pushed from the last index down, so borrow, which takes from the back, lends index 0 first.
  for (std::size_t at = connections_.size(); at > 0; --at) free_.push_back(at - 1);
}

ConnectionPool::~ConnectionPool() = default;

ConnectionPool::Lease ConnectionPool::borrow(Deadline deadline) {
  std::unique_lock lock(mutex_);
  if (free_.empty()) {
    ++waited_;
    const auto asked = std::chrono::steady_clock::now();
    // The wait ends at the pool's limit or at the time timeLeft gives for the deadline, whichever
    // is sooner. waited_ counts each call that had to wait, whether it then gets a connection or
    // not.
    const Deadline until = asked + std::min(wait_, timeLeft(deadline));
    // The predicate is checked again after each wakeup, so this fails only if free_ is still empty
    // at until.
    if (!freed_.wait_until(lock, until, [this] { return !free_.empty(); })) {
      ++timedOut_;
      const auto waited =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - asked).count();
      throw StoreError("every connection to the ranking's store stayed busy for " +
                       std::to_string(waited) + " ms; try again in a moment");
    }
  }
  const std::size_t at = free_.back();
  free_.pop_back();
  return Lease(*this, at);
}

std::vector<ConnectionPool::Lease> ConnectionPool::borrowAll() {
  std::vector<Lease> all;
  // If any borrow throws, the leases already in all are destroyed during unwinding and give their
  // connections back.
  for (std::size_t at = 0; at < connections_.size(); ++at) all.push_back(borrow());
  return all;
}

PoolStats ConnectionPool::stats() const {
  std::lock_guard lock(mutex_);
  PoolStats stats;
  stats.connections = static_cast<int>(connections_.size());
  stats.inUse = static_cast<int>(connections_.size() - free_.size());
  stats.waited = waited_;
  stats.timedOut = timedOut_;
  return stats;
}

void ConnectionPool::giveBack(std::size_t at) {
  {
    std::lock_guard lock(mutex_);
    free_.push_back(at);
  }
  // Notified after unlocking; one index freed wakes one waiter.
  freed_.notify_one();
}

}  // namespace pakupaku::ranking
