// The store in one SQLite file. Each entry is written ahead (WAL) and synced
// to the disk before `add` returns, so an acknowledged entry survives a crash
// of the process or of the machine. The file carries its schema's version
// and is brought to the current one when it is opened; a file of a later
// version, or one that is no ranking, is refused. A file the server may only
// read is served for reading when its schema is current. One connection
// serves every thread, one call at a time.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ranking/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pakupaku::ranking {

// The schema version this build writes; older files are migrated up to it.
inline constexpr int kSchemaVersion = 3;

class SqliteStore final : public Store {
 public:
  // Opens `path`, making it when it is missing. Throws StoreError with the
  // reason when it cannot be opened or is no ranking of a version it knows.
  explicit SqliteStore(const std::string& path);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  Added add(const NewEntry& entry, std::int64_t now) override;
  std::vector<Entry> list(const Slice& slice) override;
  std::vector<Entry> aroundName(const std::string& name, int around) override;
  std::optional<Entry> find(std::int64_t id) override;
  Removal remove(std::int64_t id, bool allowAgain) override;
  std::vector<std::int64_t> setAsideWhenOpened() const override;
  void check() override;

 private:
  class Statement;
  Statement statement(const char* sql);
  void execute(const char* sql);
  template <typename Work>
  auto transaction(Work work);
  std::vector<Entry> listLocked(const Slice& slice);
  std::optional<Entry> findLocked(std::int64_t id);
  void migrate();
  void fillKeys();
  void refuseWhenMoved();

  std::mutex mutex_;
  sqlite3* database_ = nullptr;
  std::map<const char*, sqlite3_stmt*> prepared_;
  std::vector<std::int64_t> setAside_;
};

}  // namespace pakupaku::ranking
