// The store in a PostgreSQL database, reached through libpq, so that several
// servers on one or more machines share one ranking. Nothing the ranking
// depends on lives in the server: a record is kept once by a unique key in
// the database, the counts that give ranks are kept by the database's own
// triggers, and a listing reads one snapshot. A commit is durable before
// `add` returns. The schema carries its version and is brought to the
// current one under a lock held in the database, so that servers starting at
// once make or migrate it once, on the first connection that reaches the
// database. Each server keeps a pool of connections, each made when first
// needed; a database that cannot be reached when the store is opened, or
// later, is tried again by the calls that follow (at most once a second);
// until it answers, calls throw StoreError. A database that stalls, or a
// peer that dies mid-call, costs a call no more than its deadline
// (ranking/deadline.h): each statement is sent without waiting and its
// answer waited for until then, past which it is cancelled and its
// connection dropped and made again. TCP keepalives, a bound on
// unacknowledged sends and a bound on each statement's time in the database
// are set on every connection besides.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "ranking/connection_pool.h"
#include "ranking/sql_store.h"
#include "ranking/store_watch.h"

namespace pakupaku::ranking {

// The schema version this build writes in a PostgreSQL database.
inline constexpr int kPostgresSchemaVersion = 5;

// True when `database` names a PostgreSQL database (postgresql://… or
// postgres://…) rather than a file.
bool isPostgresAddress(const std::string& database);

// The pause after a failed attempt to reach the database, before the next.
inline constexpr std::chrono::seconds kRetryPause{1};

// The longest one statement may run before the database cancels it: far
// beyond what a page or an entry takes on a healthy database, and within
// what a client waits for its answer. (A migration runs without it.)
inline constexpr std::chrono::milliseconds kStatementTimeout{10'000};

// Cancels of statements given up at their deadline under way at once, each
// on a thread of its own; beyond them a statement is left to the database,
// which ends it when it finds its connection gone.
inline constexpr int kMostCancels = 8;

class PostgresStore final : public SqlStore {
 public:
  // Connects to `address` (a postgresql:// URI) and brings the schema up to
  // date. Throws StoreError with the reason when the database answers but
  // cannot be used (a schema of a later version); a database that does not
  // answer yet is connected to by the first call after it does.
  explicit PostgresStore(const std::string& address, int connections = kDefaultConnections,
                         std::chrono::milliseconds wait = kConnectionWait,
                         std::chrono::milliseconds statementTimeout = kStatementTimeout);
  ~PostgresStore() override;
  PostgresStore(const PostgresStore&) = delete;
  PostgresStore& operator=(const PostgresStore&) = delete;

  std::vector<std::int64_t> setAsideWhenOpened() const override;
  void check() override;
  PoolStats poolStats() const override;
  std::optional<std::string> writesFailing() const override {
    const std::optional<StoreWatch::Full> full = reach_.watch.full();
    if (!full) return std::nullopt;
    return "a write found no room: " + full->words;
  }

  // What each connection reports of how the database keeps a commit and
  // bounds a statement (synchronous_commit, fsync, statement_timeout),
  // asked of the connection itself.
  std::vector<std::map<std::string, std::string>> connectionSettings();

 protected:
  ConnectionPool::Lease borrow(Access access, Deadline deadline) override;

 private:
  class Result;
  class Unreachable;
  class Connection;
  // What the connections share: where the database is, whether its schema
  // was brought up to date, and the last failed attempt to reach it.
  struct Reach {
    std::string address;
    std::chrono::milliseconds statementTimeout;
    mutable std::mutex mutex;
    bool migrated = false;
    std::vector<std::int64_t> setAside;
    std::string unreachable;
    std::chrono::steady_clock::time_point lastAttempt;
    StoreWatch watch;
  };

  Reach reach_;
  std::unique_ptr<ConnectionPool> pool_;
  // The health check's own connection, so that a busy pool never holds it
  // up, nor it a request.
  std::mutex checking_;
  std::unique_ptr<Connection> checker_;
};

}  // namespace pakupaku::ranking
