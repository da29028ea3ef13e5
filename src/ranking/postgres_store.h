// The store in a PostgreSQL database, reached through libpq, so that several
// servers on one or more machines share one ranking. Nothing the ranking
// depends on lives in the server: a record is kept once by a unique key in
// the database, the counts that give ranks are kept by the database's own
// triggers, and a listing reads one snapshot. A commit is durable before
// `add` returns. The schema carries its version and is brought to the
// current one under a lock held in the database, so that servers starting at
// once make or migrate it once, on the first connection that reaches the
// database. A database that cannot be reached when the store is opened, or
// later, is tried again by the calls that follow (at most once a second);
// until it answers, calls throw StoreError.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ranking/store.h"

struct pg_conn;
struct pg_result;

namespace pakupaku::ranking {

// The schema version this build writes in a PostgreSQL database.
inline constexpr int kPostgresSchemaVersion = 2;

// True when `database` names a PostgreSQL database (postgresql://… or
// postgres://…) rather than a file.
bool isPostgresAddress(const std::string& database);

// The pause after a failed attempt to reach the database, before the next.
inline constexpr std::chrono::seconds kRetryPause{1};

class PostgresStore final : public Store {
 public:
  // Connects to `address` (a postgresql:// URI) and brings the schema up to
  // date. Throws StoreError with the reason when the database answers but
  // cannot be used (a schema of a later version); a database that does not
  // answer yet is connected to by the first call after it does.
  explicit PostgresStore(const std::string& address);
  ~PostgresStore() override;
  PostgresStore(const PostgresStore&) = delete;
  PostgresStore& operator=(const PostgresStore&) = delete;

  Added add(const NewEntry& entry, std::int64_t now) override;
  std::vector<Entry> list(const Slice& slice) override;
  std::vector<Entry> aroundName(const std::string& name, int around) override;
  std::optional<Entry> find(std::int64_t id) override;
  Removal remove(std::int64_t id, bool allowAgain) override;
  std::vector<std::int64_t> setAsideWhenOpened() const override;
  void check() override;

 private:
  class Result;
  class Unreachable;
  void open();
  void connect();
  void migrate();
  void prepare();
  void fillKeys();
  // The values of a statement's parameters; nothing stands for NULL.
  using Values = std::vector<std::optional<std::string>>;
  struct Parameters;
  Result run(const char* name, const Values& values, const std::vector<int>& binary = {});
  void command(const char* sql);
  Result direct(const char* sql, const Values& values, const std::vector<int>& binary = {});
  std::vector<Entry> listInSnapshot(const Slice& slice);
  std::optional<Entry> findInSnapshot(std::int64_t id);
  void begin(const char* sql);
  template <typename Work>
  auto transaction(const char* sql, Work work);
  template <typename Work>
  auto inSnapshot(Work work);

  std::mutex mutex_;
  std::string address_;
  pg_conn* connection_ = nullptr;
  bool ready_ = false;     // connected, with the statements prepared
  bool migrated_ = false;  // the schema found or brought up to date once
  // The words of the last attempt to connect, when it failed, and its time.
  std::string unreachable_;
  std::chrono::steady_clock::time_point lastAttempt_;
  std::vector<std::int64_t> setAside_;
};

}  // namespace pakupaku::ranking
