// A store's connections, lent to one call at a time. A call that finds every
// connection lent waits for one, up to a bounded time or its deadline if
// that comes first, and is then refused
// with StoreError (which the routes answer with 503), so that a slow or lost
// database holds up no request for longer than that. The pool counts what
// the operator's metrics show: connections kept, lent, waited for, given up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ranking/deadline.h"
#include "ranking/store.h"

namespace pakupaku::ranking {

class SqlConnection;

// The longest a call waits for a connection before it is refused, whatever
// its deadline (ranking/deadline.h, which is shorter for every call the
// routes make): longer than a synced commit or a page takes on a healthy
// database, short enough that a client hears back well before its own
// patience runs out.
inline constexpr std::chrono::milliseconds kConnectionWait{5000};

// The connections a server keeps to its store unless told otherwise: enough
// that pages are read while an entry's synced commit is under way, and that
// the transport's threads seldom wait; few enough that several servers on one
// PostgreSQL database stay well under its default limit of 100 connections.
inline constexpr int kDefaultConnections = 4;

class ConnectionPool {
 public:
  // A lent connection, given back when the lease goes.
  class Lease {
   public:
    Lease(ConnectionPool& pool, std::size_t at) : pool_(&pool), at_(at) {}
    ~Lease() {
      if (pool_) pool_->giveBack(at_);
    }
    Lease(Lease&& other) noexcept : pool_(std::exchange(other.pool_, nullptr)), at_(other.at_) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;

    SqlConnection& operator*() const { return *pool_->connections_[at_]; }
    SqlConnection* operator->() const { return pool_->connections_[at_].get(); }

   private:
    ConnectionPool* pool_;
    std::size_t at_;
  };

  ConnectionPool(std::vector<std::unique_ptr<SqlConnection>> connections,
                 std::chrono::milliseconds wait = kConnectionWait);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // A free connection, once there is one; throws StoreError when none came
  // free in time (the pool's wait, or sooner the call's deadline).
  Lease borrow(Deadline deadline = kNoDeadline);

  // Every connection at once, each waited for in turn: for what must be
  // asked of each (the settings each one reports).
  std::vector<Lease> borrowAll();

  PoolStats stats() const;

 private:
  void giveBack(std::size_t at);

  std::vector<std::unique_ptr<SqlConnection>> connections_;
  std::chrono::milliseconds wait_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::size_t> free_;
  std::uint64_t waited_ = 0;
  std::uint64_t timedOut_ = 0;
};

}  // namespace pakupaku::ranking
