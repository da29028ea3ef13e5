// The store in one SQLite file. Each entry is written ahead (WAL) and synced
// to the disk before `add` returns, so an acknowledged entry survives a crash
// of the process or of the machine. The file carries its schema's version
// and is brought to the current one when it is opened; a file of a later
// version, or one that is no ranking, is refused. A file the server may only
// read is served for reading when its schema is current. One connection
// writes, one call at a time; several others read at once beside it, each
// page in one read transaction, which a write never blocks.
#pragma once

#include <chrono>
#include <cstdint>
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

// The schema version this build writes; older files are migrated up to it.
inline constexpr int kSchemaVersion = 6;

// After a write found the file system full, the free space that says room
// has returned: a few thousand entries' worth, so that a file system freed
// by a little is not taken for one with room.
inline constexpr std::uint64_t kSpaceRegained = 16 * 1024 * 1024;

class SqliteStore final : public SqlStore {
 public:
  // Opens `path`, making it when it is missing, with one writing connection
  // and `readers` reading ones. Throws StoreError with the reason when it
  // cannot be opened or is no ranking of a version it knows.
  explicit SqliteStore(const std::string& path, int readers = kDefaultConnections,
                       std::chrono::milliseconds wait = kConnectionWait);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  std::vector<std::int64_t> setAsideWhenOpened() const override;
  void check() override;
  PoolStats poolStats() const override;
  std::optional<std::string> writesFailing() const override {
    const std::optional<StoreWatch::Full> full = watch_.full();
    if (!full) return std::nullopt;
    return "a write found no room: " + full->words;
  }

  // What each connection reports of how it keeps a commit (its journal_mode
  // and synchronous settings), asked of the connection itself.
  std::vector<std::map<std::string, std::string>> connectionSettings();

 protected:
  ConnectionPool::Lease borrow(Access access, Deadline deadline) override;

 private:
  class Connection;
  void migrate(Connection& writer);
  static void fillKeys(Connection& writer);

  StoreWatch watch_;
  std::unique_ptr<ConnectionPool> writer_;
  std::unique_ptr<ConnectionPool> readers_;
  // The health check's own connection, which only reads.
  std::mutex checking_;
  std::unique_ptr<Connection> checker_;
  std::vector<std::int64_t> setAside_;
};

}  // namespace pakupaku::ranking
