// The SQLite store: the schema and its migrations, and the connections, one
// writing and several reading (the file is in WAL mode, so readers see the
// last commit and never wait for the writer). The ranking itself is
// ranking/sql_store.cc. Each entry stands on one board ('proved' for a
// replayed game, 'claims' for a password alone, 'none' for a repeat kept
// from before), and a unique index of its key's digest keeps one entry a key
// on each board; the per-score counts are kept by triggers, and a count that
// falls to nothing is deleted, as are the counts of the buckets of scores
// that ranks are summed from.
#include "ranking/sqlite_store.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "ranking/calendar.h"
#include "ranking/entry_key.h"

namespace pakupaku::ranking {
namespace {

// Each migration takes the file from the version before it to its own.
constexpr const char* kMigrations[] = {
    // 1: the entries, and the indexes of the three orders.
    "CREATE TABLE entries ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  name TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  year INTEGER NOT NULL,"
    "  month INTEGER NOT NULL,"
    "  week INTEGER NOT NULL,"
    "  password TEXT NOT NULL,"
    "  proof TEXT NOT NULL CHECK (proof IN ('replayed', 'password only')),"
    "  entered INTEGER NOT NULL,"
    "  entered_month INTEGER NOT NULL,"
    "  record BLOB UNIQUE);"
    "CREATE INDEX entries_by_rank ON entries (score DESC, id);"
    "CREATE INDEX entries_by_month ON entries (entered_month, score DESC, id);"
    "CREATE INDEX entries_by_name ON entries (name, score DESC, id);"
    "PRAGMA user_version = 1;",
    // 2: how many entries hold each score, on all time's board (month 0) and
    // on each month's, kept by triggers, so that a rank is a sum over the
    // scores above it rather than a count of the entries above it.
    "CREATE TABLE score_counts ("
    "  board_month INTEGER NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  entries INTEGER NOT NULL,"
    "  PRIMARY KEY (board_month, score)) WITHOUT ROWID;"
    "INSERT INTO score_counts SELECT 0, score, count(*) FROM entries GROUP BY score;"
    "INSERT INTO score_counts SELECT entered_month, score, count(*) FROM entries"
    "  GROUP BY entered_month, score;"
    "CREATE TRIGGER entries_counted AFTER INSERT ON entries BEGIN"
    "  INSERT INTO score_counts VALUES (0, NEW.score, 1), (NEW.entered_month, NEW.score, 1)"
    "    ON CONFLICT DO UPDATE SET entries = entries + 1;"
    "END;"
    "CREATE TRIGGER entries_uncounted AFTER DELETE ON entries BEGIN"
    "  UPDATE score_counts SET entries = entries - 1"
    "    WHERE board_month IN (0, OLD.entered_month) AND score = OLD.score;"
    "  DELETE FROM score_counts"
    "    WHERE board_month IN (0, OLD.entered_month) AND score = OLD.score AND entries = 0;"
    "END;"
    "PRAGMA user_version = 2;",
    // 3, in three parts: the entries are taken into a table with a board and
    // a key and without the record's uniqueness (the key's replaces it),
    // keeping the numbers given before; then each entry's key is made
    // (`fillKeys`); then the later entries of a key go to no board, and the
    // indexes, the counts of each board and the bars are made.
    "CREATE TABLE entries_v3 ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  name TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  year INTEGER NOT NULL,"
    "  month INTEGER NOT NULL,"
    "  week INTEGER NOT NULL,"
    "  password TEXT NOT NULL,"
    "  proof TEXT NOT NULL CHECK (proof IN ('replayed', 'password only')),"
    "  board TEXT NOT NULL CHECK (board IN ('proved', 'claims', 'none')),"
    "  game_key BLOB NOT NULL,"
    "  entered INTEGER NOT NULL,"
    "  entered_month INTEGER NOT NULL,"
    "  record BLOB);"
    "INSERT INTO entries_v3 SELECT id, name, score, year, month, week, password, proof,"
    "  CASE proof WHEN 'replayed' THEN 'proved' ELSE 'claims' END, x'', entered, entered_month,"
    "  record FROM entries ORDER BY id;"
    "DELETE FROM sqlite_sequence WHERE name = 'entries_v3';"
    "INSERT INTO sqlite_sequence SELECT 'entries_v3', seq FROM sqlite_sequence"
    "  WHERE name = 'entries';"
    "DROP TABLE entries;"
    "DROP TABLE score_counts;"
    "ALTER TABLE entries_v3 RENAME TO entries;",
};
// Then 3's rest, 4, 5 and 6 below.
static_assert(std::size(kMigrations) + 3 == kSchemaVersion);

constexpr const char* kVersion3Rest =
    "CREATE INDEX entries_to_migrate ON entries (board, game_key, id);"
    "UPDATE entries SET board = 'none' WHERE EXISTS (SELECT 1 FROM entries AS first"
    "  WHERE first.board = entries.board AND first.game_key = entries.game_key"
    "  AND first.id < entries.id);"
    "DROP INDEX entries_to_migrate;"
    "CREATE INDEX entries_by_rank ON entries (board, score DESC, id);"
    "CREATE INDEX entries_by_month ON entries (board, entered_month, score DESC, id);"
    "CREATE INDEX entries_by_name ON entries (board, name, score DESC, id);"
    "CREATE UNIQUE INDEX entries_by_key ON entries (board, game_key) WHERE board <> 'none';"
    // How many entries of each board hold each score, on all time's (month
    // 0) and on each month's.
    "CREATE TABLE score_counts ("
    "  board TEXT NOT NULL,"
    "  board_month INTEGER NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  entries INTEGER NOT NULL,"
    "  PRIMARY KEY (board, board_month, score)) WITHOUT ROWID;"
    "INSERT INTO score_counts SELECT board, 0, score, count(*) FROM entries"
    "  WHERE board <> 'none' GROUP BY board, score;"
    "INSERT INTO score_counts SELECT board, entered_month, score, count(*) FROM entries"
    "  WHERE board <> 'none' GROUP BY board, entered_month, score;"
    "CREATE TRIGGER entries_counted AFTER INSERT ON entries WHEN NEW.board <> 'none' BEGIN"
    "  INSERT INTO score_counts VALUES (NEW.board, 0, NEW.score, 1),"
    "    (NEW.board, NEW.entered_month, NEW.score, 1)"
    "    ON CONFLICT DO UPDATE SET entries = entries + 1;"
    "END;"
    "CREATE TRIGGER entries_uncounted AFTER DELETE ON entries WHEN OLD.board <> 'none' BEGIN"
    "  UPDATE score_counts SET entries = entries - 1"
    "    WHERE board = OLD.board AND board_month IN (0, OLD.entered_month) AND score = OLD.score;"
    "  DELETE FROM score_counts WHERE board = OLD.board AND board_month IN (0, OLD.entered_month)"
    "    AND score = OLD.score AND entries = 0;"
    "END;"
    // The keys of the entries removed by the host, kept out of the ranking
    // until the host lifts the bar (by the removed entry's number).
    "CREATE TABLE barred ("
    "  board TEXT NOT NULL,"
    "  game_key BLOB NOT NULL,"
    "  entry INTEGER NOT NULL UNIQUE,"
    "  name TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  removed INTEGER NOT NULL,"
    "  PRIMARY KEY (board, game_key));"
    "PRAGMA user_version = 3;";
// 4: the unique index and the bars hold the key's SHA-256 digest (written
// with each entry) rather than the key, which may be long.
constexpr const char* kVersion4 =
    "ALTER TABLE entries ADD COLUMN game_digest BLOB NOT NULL DEFAULT x'';"
    "UPDATE entries SET game_digest = sha256(game_key);"
    "DROP INDEX entries_by_key;"
    "CREATE UNIQUE INDEX entries_by_key ON entries (board, game_digest) WHERE board <> 'none';"
    "CREATE TABLE barred_v4 ("
    "  board TEXT NOT NULL,"
    "  game_digest BLOB NOT NULL,"
    "  entry INTEGER NOT NULL UNIQUE,"
    "  name TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  removed INTEGER NOT NULL,"
    "  PRIMARY KEY (board, game_digest));"
    "INSERT INTO barred_v4 SELECT board, sha256(game_key), entry, name, score, removed FROM barred;"
    "DROP TABLE barred;"
    "ALTER TABLE barred_v4 RENAME TO barred;"
    "PRAGMA user_version = 4;";
// A removed entry's bucket of one grain, on both its boards (each grain
// apart, so that each is found by the key).
#define PAKUPAKU_UNCOUNT_BUCKET(GRAIN)                                       \
  "  UPDATE score_buckets SET entries = entries - 1 WHERE board = OLD.board" \
  "    AND board_month IN (0, OLD.entered_month) AND grain = " GRAIN         \
  "    AND bucket = OLD.score >> " GRAIN                                     \
  ";"                                                                        \
  "  DELETE FROM score_buckets WHERE board = OLD.board"                      \
  "    AND board_month IN (0, OLD.entered_month) AND grain = " GRAIN         \
  "    AND bucket = OLD.score >> " GRAIN " AND entries = 0;"
// 5: the counts at coarser grains, so that a rank sums a few hundred rows
// however many scores stand above it: how many entries of each board (and
// month, 0 for all time) hold a score in each bucket of 2^8, 2^16 and 2^24
// scores (the score shifted right by the grain), made from the entries and
// kept by the triggers with the counts of each score; and each record's
// SHA-256 digest, written with the entry, in an index of its own, so that a
// record sent again is found without its replay.
constexpr const char* kVersion5 =
    "CREATE TABLE score_buckets ("
    "  board TEXT NOT NULL,"
    "  board_month INTEGER NOT NULL,"
    "  grain INTEGER NOT NULL,"
    "  bucket INTEGER NOT NULL,"
    "  entries INTEGER NOT NULL,"
    "  PRIMARY KEY (board, board_month, grain, bucket)) WITHOUT ROWID;"
    "INSERT INTO score_buckets SELECT board, board_month, grain, score >> grain, count(*)"
    "  FROM (SELECT board, 0 AS board_month, score FROM entries WHERE board <> 'none'"
    "  UNION ALL SELECT board, entered_month, score FROM entries WHERE board <> 'none'),"
    "  (SELECT 8 AS grain UNION ALL SELECT 16 UNION ALL SELECT 24)"
    "  GROUP BY board, board_month, grain, score >> grain;"
    "DROP TRIGGER entries_counted;"
    "DROP TRIGGER entries_uncounted;"
    "CREATE TRIGGER entries_counted AFTER INSERT ON entries WHEN NEW.board <> 'none' BEGIN"
    "  INSERT INTO score_counts VALUES (NEW.board, 0, NEW.score, 1),"
    "    (NEW.board, NEW.entered_month, NEW.score, 1)"
    "    ON CONFLICT DO UPDATE SET entries = entries + 1;"
    "  INSERT INTO score_buckets VALUES (NEW.board, 0, 8, NEW.score >> 8, 1),"
    "    (NEW.board, 0, 16, NEW.score >> 16, 1), (NEW.board, 0, 24, NEW.score >> 24, 1),"
    "    (NEW.board, NEW.entered_month, 8, NEW.score >> 8, 1),"
    "    (NEW.board, NEW.entered_month, 16, NEW.score >> 16, 1),"
    "    (NEW.board, NEW.entered_month, 24, NEW.score >> 24, 1)"
    "    ON CONFLICT DO UPDATE SET entries = entries + 1;"
    "END;"
    "CREATE TRIGGER entries_uncounted AFTER DELETE ON entries WHEN OLD.board <> 'none' BEGIN"
    "  UPDATE score_counts SET entries = entries - 1"
    "    WHERE board = OLD.board AND board_month IN (0, OLD.entered_month) AND score = OLD.score;"
    "  DELETE FROM score_counts WHERE board = OLD.board AND board_month IN (0, OLD.entered_month)"
    "    AND score = OLD.score AND entries = 0;"
    PAKUPAKU_UNCOUNT_BUCKET("8") PAKUPAKU_UNCOUNT_BUCKET("16") PAKUPAKU_UNCOUNT_BUCKET("24")
    "END;"
    "ALTER TABLE entries ADD COLUMN record_digest BLOB;"
    "UPDATE entries SET record_digest = sha256(record) WHERE record IS NOT NULL;"
    "CREATE INDEX entries_by_record ON entries (record_digest) WHERE record_digest IS NOT NULL;"
    "PRAGMA user_version = 5;";
// 6: each board's generation, which grows in each transaction that adds an
// entry to the board or takes one off, so that every server can tell that a
// page it made of the board is no longer true.
constexpr const char* kVersion6 =
    "CREATE TABLE board_generations ("
    "  board TEXT PRIMARY KEY CHECK (board IN ('proved', 'claims')),"
    "  generation INTEGER NOT NULL) WITHOUT ROWID;"
    "INSERT INTO board_generations VALUES ('proved', 0), ('claims', 0);"
    "PRAGMA user_version = 6;";
// The entries whose keys are made, a batch at a time, and the key's write.
constexpr const char* kUnkeyed =
    "SELECT id, proof, name, score, record FROM entries WHERE id > $1 ORDER BY id LIMIT 256";
constexpr const char* kSetKey = "UPDATE entries SET game_key = $2 WHERE id = $1";
constexpr const char* kSetAside = "SELECT id FROM entries WHERE board = 'none' ORDER BY id";

// Binds `values` to the statement's parameters $1, $2, … (those it names),
// steps it to its end and resets it, even when it fails.
Rows stepAll(sqlite3* database, sqlite3_stmt* statement, const Values& values) {
  struct Reset {
    sqlite3_stmt* statement;
    ~Reset() {
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
    }
  } reset{statement};
  auto check = [&](int result) {
    if (result != SQLITE_OK) throw StoreError(sqlite3_errmsg(database));
  };
  for (std::size_t at = 0; at < values.size(); ++at) {
    std::string name = "$";
    name += std::to_string(at + 1);
    const int place = sqlite3_bind_parameter_index(statement, name.c_str());
    if (place == 0) continue;
    const Value& value = values[at];
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
      check(sqlite3_bind_int64(statement, place, *whole));
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      check(sqlite3_bind_text(statement, place, text->data(), static_cast<int>(text->size()),
                              SQLITE_TRANSIENT));
    } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
      check(sqlite3_bind_blob(statement, place, bytes->bytes.data(),
                              static_cast<int>(bytes->bytes.size()), SQLITE_TRANSIENT));
    } else {
      check(sqlite3_bind_null(statement, place));
    }
  }
  Rows rows;
  int result = SQLITE_OK;
  while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
    Row row;
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
      if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        row.emplace_back();
        continue;
      }
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
      const auto length = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
      row.emplace_back(bytes ? std::string(bytes, length) : std::string());
    }
    rows.push_back(std::move(row));
  }
  if (result != SQLITE_DONE) throw StoreError(sqlite3_errmsg(database));
  return rows;
}

// sha256(x): the digest of a key, as the unique index holds it, for the
// migration that brings the keys' digests to a file kept before them.
void sha256(sqlite3_context* context, int, sqlite3_value** arguments) {
  const auto* bytes = static_cast<const char*>(sqlite3_value_blob(arguments[0]));
  const auto length = static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]));
  try {
    const std::string digest = keyDigest(std::string_view(bytes ? bytes : "", length));
    sqlite3_result_blob(context, digest.data(), static_cast<int>(digest.size()), SQLITE_TRANSIENT);
  } catch (const StoreError& error) {
    sqlite3_result_error(context, error.what(), -1);
  }
}

}  // namespace

// Pages that SQLite's caches take from one pool of the server's, so that a
// reader's cache, emptied whenever a commit has changed the file since its
// last read, and each temporary table of a page's statement fill again
// without taking memory from the system and giving it back every time.
// Enough for every connection's cache at its default size; beyond it SQLite
// takes memory as it otherwise would. The setting holds for the whole process
// and only before SQLite's first use; later it is refused, which costs only
// time.
namespace {
constexpr int kCachedPages = 3072;

void poolPageCaches() {
  static std::once_flag once;
  std::call_once(once, [] {
    int header = 0;
    if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK) return;
    // A page of the file (4096 bytes, SQLite's default) and its header, in
    // whole 8-byte words.
    const std::size_t words = (4096 + static_cast<std::size_t>(header) + 7) / 8;
    // Untouched until SQLite takes a page of it.
    static const std::unique_ptr<std::uint64_t[]> pool =
        std::make_unique_for_overwrite<std::uint64_t[]>(words * kCachedPages);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, pool.get(), static_cast<int>(words * 8), kCachedPages);
  });
}
}  // namespace

// One connection to the file, its statements prepared once and kept for its
// life.
class SqliteStore::Connection final : public SqlConnection {
 public:
  Connection(const std::string& path, StoreWatch& watch) : watch_(watch) {
    poolPageCaches();
    const int opened = sqlite3_open_v2(path.c_str(), &database_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
      const std::string reason = database_ ? sqlite3_errmsg(database_) : sqlite3_errstr(opened);
      sqlite3_close(database_);
      throw StoreError(reason);
    }
    try {
      sqlite3_busy_timeout(database_, static_cast<int>(kConnectionWait.count()));
      // WAL keeps readers going while an entry is written; FULL syncs the log
      // at every commit, so a commit that returned is on the disk.
      const Rows journal = query("PRAGMA journal_mode = WAL");
      if (journal.empty() || journal.front().at(0) != "wal") {
        throw StoreError("the database cannot keep a write-ahead log");
      }
      execute("PRAGMA synchronous = FULL");
      if (sqlite3_create_function_v2(database_, "sha256", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                     nullptr, sha256, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw StoreError(sqlite3_errmsg(database_));
      }
      sqlite3_progress_handler(database_, kStepsBetweenLooks, pastDeadline, this);
    } catch (const StoreError&) {
      sqlite3_close(database_);
      throw;
    }
  }
  ~Connection() override {
    for (auto& [statement, prepared] : prepared_) sqlite3_finalize(prepared);
    sqlite3_close(database_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return database_; }

  // Runs SQL that is not one of the ranking's statements (the schema's, the
  // settings'), once.
  Rows query(const char* sql, const Values& values = {}) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database_, sql, -1, &statement, nullptr) != SQLITE_OK) {
      failed(sqlite3_errmsg(database_));
    }
    try {
      Rows rows = stepAll(database_, statement, values);
      sqlite3_finalize(statement);
      return rows;
    } catch (const StoreError& error) {
      sqlite3_finalize(statement);
      failed(error.what());
    }
  }
  void execute(const char* sql) {
    char* fault = nullptr;
    if (sqlite3_exec(database_, sql, nullptr, nullptr, &fault) != SQLITE_OK) {
      const std::string reason = fault ? fault : sqlite3_errmsg(database_);
      sqlite3_free(fault);
      failed(reason);
    }
  }

  // Waits for another writer of the file (another server's) no longer than
  // the call's deadline, and stops a statement that runs past it.
  void until(Deadline deadline) override {
    deadline_ = deadline;
    const auto left = deadline == kNoDeadline ? kConnectionWait : timeLeft(deadline);
    sqlite3_busy_timeout(database_, static_cast<int>(std::max<std::int64_t>(left.count(), 1)));
  }

  // An entry written to a file no longer at its name would be lost when the
  // server stops: the write-ahead log of a deleted file takes it all the same.
  void refuseWhenMoved() {
    int moved = 0;
    if (sqlite3_file_control(database_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
        moved != 0) {
      throw StoreError(
          "the ranking's file was moved or deleted while the server ran; start the server "
          "again on the file");
    }
  }

  // A write is the file's writer from its start (IMMEDIATE); a read's
  // snapshot is taken at its first statement and held to its end.
  void begin(Access access) override {
    if (access == Access::write) refuseWhenMoved();
    writing_ = access == Access::write;
    execute(access == Access::write ? "BEGIN IMMEDIATE" : "BEGIN");
  }
  // A commit (which SQLite may not leave half done) and a rollback run to
  // their end whatever the deadline.
  void commit() override {
    const Deadline call = std::exchange(deadline_, kNoDeadline);
    try {
      execute("COMMIT");
    } catch (const StoreError&) {
      deadline_ = call;
      throw;
    }
    deadline_ = call;
    if (writing_) watch_.wrote();
  }
  void rollback() noexcept override {
    const Deadline call = std::exchange(deadline_, kNoDeadline);
    if (!sqlite3_get_autocommit(database_)) {
      sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    deadline_ = call;
  }

  Rows run(Statement statement, const Values& values) override {
    sqlite3_stmt*& prepared = prepared_[statement];
    if (!prepared &&
        sqlite3_prepare_v3(database_, textOf(statement).sql, -1, SQLITE_PREPARE_PERSISTENT,
                           &prepared, nullptr) != SQLITE_OK) {
      prepared_.erase(statement);
      failed(sqlite3_errmsg(database_));
    }
    try {
      return stepAll(database_, prepared, values);
    } catch (const StoreError& error) {
      failed(error.what());
    }
  }
  Rows read(Statement statement, const Values& values) override { return run(statement, values); }

 private:
  // SQLite's progress handler: nonzero stops the statement under way.
  static int pastDeadline(void* connection) {
    const Deadline deadline = static_cast<Connection*>(connection)->deadline_;
    return deadline != kNoDeadline && std::chrono::steady_clock::now() >= deadline ? 1 : 0;
  }

  // Throws the failure of the last call on the connection, in `words`: a
  // call stopped at its deadline says so, and a write the disk had no room
  // for is told to the store's watch (a full file system, or a file grown to
  // the largest size the process may write).
  [[noreturn]] void failed(const std::string& words) {
    const int code = sqlite3_errcode(database_);
    const int cause = sqlite3_system_errno(database_);
    const bool late = deadline_ != kNoDeadline && std::chrono::steady_clock::now() >= deadline_;
    if (code == SQLITE_INTERRUPT || (code == SQLITE_BUSY && late)) {
      watch_.expired();
      throw StoreError("the ranking's file did not answer within the call's deadline (" + words +
                       ")");
    }
    if (code == SQLITE_FULL || sqlite3_extended_errcode(database_) == SQLITE_IOERR_WRITE) {
      // A write SQLite could not finish: for want of room when the file
      // system is (nearly) full or the process may write files no larger,
      // as SQLite finds it or, since the system's own reason may be lost by
      // then, as the file system and the process's limit say.
      std::optional<std::uint64_t> free;
      struct statvfs system {};
      if (statvfs(sqlite3_db_filename(database_, "main"), &system) == 0) {
        free = static_cast<std::uint64_t>(system.f_bavail) * system.f_frsize;
      }
      rlimit largest{};
      const bool limited = getrlimit(RLIMIT_FSIZE, &largest) == 0 && largest.rlim_cur != RLIM_INFINITY;
      if (code == SQLITE_FULL || cause == ENOSPC || cause == EFBIG || cause == EDQUOT ||
          (free && *free < kSpaceRegained)) {
        watch_.full(words, free);
      } else if (limited) {
        watch_.full(words + " (files may grow no larger than " + std::to_string(largest.rlim_cur) +
                        " bytes)",
                    free);
      }
    }
    throw StoreError(words);
  }

  // How many of SQLite's steps a statement takes between looks at the clock.
  static constexpr int kStepsBetweenLooks = 1000;

  StoreWatch& watch_;
  sqlite3* database_ = nullptr;
  std::map<Statement, sqlite3_stmt*> prepared_;
  bool writing_ = false;  // the transaction begun is a write
};

SqliteStore::SqliteStore(const std::string& path, int readers, std::chrono::milliseconds wait) {
  try {
    auto writer = std::make_unique<Connection>(path, watch_);
    migrate(*writer);
    std::vector<std::unique_ptr<SqlConnection>> writers;
    writers.push_back(std::move(writer));
    writer_ = std::make_unique<ConnectionPool>(std::move(writers), wait);
    std::vector<std::unique_ptr<SqlConnection>> reading;
    for (int made = 0; made < std::max(readers, 1); ++made) {
      reading.push_back(std::make_unique<Connection>(path, watch_));
    }
    readers_ = std::make_unique<ConnectionPool>(std::move(reading), wait);
    checker_ = std::make_unique<Connection>(path, watch_);
  } catch (const StoreError& error) {
    throw StoreError(path + ": " + error.what());
  }
}

SqliteStore::~SqliteStore() = default;

ConnectionPool::Lease SqliteStore::borrow(Access access, Deadline deadline) {
  return (access == Access::write ? writer_ : readers_)->borrow(deadline);
}

PoolStats SqliteStore::poolStats() const {
  PoolStats writer = writer_->stats();
  const PoolStats readers = readers_->stats();
  writer.connections += readers.connections;
  writer.inUse += readers.inUse;
  writer.waited += readers.waited;
  writer.timedOut += readers.timedOut;
  writer.expired = watch_.expiredCount();
  return writer;
}

void SqliteStore::migrate(Connection& writer) {
  // A file this server may only read is served as it is, when it needs no
  // migration: its pages answer, and its entries are refused.
  if (sqlite3_db_readonly(writer.handle(), "main") == 1) {
    const Rows read = writer.query("PRAGMA user_version");
    const std::int64_t version = read.empty() ? 0 : std::stoll(read.front().at(0).value_or("0"));
    if (version == kSchemaVersion) return;
    throw StoreError("the file is read-only to this server, and its ranking (schema " +
                     std::to_string(version) + ") must first be brought to schema " +
                     std::to_string(kSchemaVersion));
  }
  // One writer at a time: a second server opening the same file waits, then
  // finds the schema made.
  writer.begin(Access::write);
  try {
    const Rows read = writer.query("PRAGMA user_version");
    const std::int64_t version = read.empty() ? 0 : std::stoll(read.front().at(0).value_or("0"));
    if (version > kSchemaVersion) {
      throw StoreError("the ranking was written by a later version (schema " +
                       std::to_string(version) + "; this one knows up to " +
                       std::to_string(kSchemaVersion) + ")");
    }
    if (version == 0 && writer.query("SELECT count(*) FROM sqlite_schema").front().at(0) != "0") {
      throw StoreError("the file holds a database that is not a ranking");
    }
    for (auto step = static_cast<std::size_t>(version); step < std::size(kMigrations); ++step) {
      writer.execute(kMigrations[step]);
    }
    if (version < 3) {
      fillKeys(writer);
      writer.execute(kVersion3Rest);
      // A new file has nothing to set aside, and says nothing.
      for (const Row& row : writer.query(kSetAside)) {
        setAside_.push_back(std::stoll(row.at(0).value_or("0")));
      }
    }
    if (version < 4) writer.execute(kVersion4);
    if (version < 5) writer.execute(kVersion5);
    if (version < 6) writer.execute(kVersion6);
    writer.commit();
  } catch (const StoreError&) {
    writer.rollback();
    throw;
  }
}

// Each entry kept before keys were: a replayed one gets its game's identity
// from its record's replay, a claim its name and score.
void SqliteStore::fillKeys(Connection& writer) {
  std::int64_t after = 0;
  for (;;) {
    const Rows rows = writer.query(kUnkeyed, {after});
    if (rows.empty()) return;
    for (const Row& row : rows) {
      const std::int64_t id = std::stoll(row.at(0).value_or("0"));
      const std::string key =
          row.at(1) == kReplayedWords
              ? recordKey(row.at(4).value_or(""))
              : claimKey(row.at(2).value_or(""),
                         static_cast<std::int32_t>(std::stoll(row.at(3).value_or("0"))));
      writer.query(kSetKey, {id, Bytes{key}});
      after = id;
    }
  }
}

std::vector<std::int64_t> SqliteStore::setAsideWhenOpened() const { return setAside_; }

// Reads the schema's version, then asks what a write needs, without taking
// the writer's lock (so that a check never waits behind an entry): a file
// this server may write, still at its name, on a file system that takes
// writes; and, once a write found it full, whether it has room again. On a
// connection of its own, within kCheckDeadline.
void SqliteStore::check() {
  std::lock_guard lock(checking_);
  Connection& checker = *checker_;
  checker.until(std::chrono::steady_clock::now() + kCheckDeadline);
  const Rows read = checker.query("PRAGMA user_version");
  const std::string version = read.empty() ? "" : read.front().at(0).value_or("");
  if (version != std::to_string(kSchemaVersion)) {
    throw StoreError("the ranking's file holds schema " + version + ", not this server's " +
                     std::to_string(kSchemaVersion));
  }
  checker.refuseWhenMoved();
  const char* path = sqlite3_db_filename(checker.handle(), "main");
  if (sqlite3_db_readonly(checker.handle(), "main") == 1 || access(path, W_OK) != 0) {
    throw StoreError("the ranking's file is read-only to this server, so it takes no entries");
  }
  struct statvfs system {};
  const bool measured = statvfs(path, &system) == 0;
  if (measured && (system.f_flag & ST_RDONLY) != 0) {
    throw StoreError("the file system that holds the ranking is read-only, so it takes no entries");
  }
  // A file system that had little room when a write failed and has room
  // now takes entries again; a write refused with room to spare (a limit on
  // the file's size, a quota) is believed until one commits
  // (writesFailing).
  if (const std::optional<StoreWatch::Full> full = watch_.full()) {
    const bool wasFull = full->freeBytes && *full->freeBytes < kSpaceRegained;
    if (measured && wasFull &&
        static_cast<std::uint64_t>(system.f_bavail) * system.f_frsize >= kSpaceRegained) {
      watch_.wrote();
    }
  }
}

std::vector<std::map<std::string, std::string>> SqliteStore::connectionSettings() {
  std::vector<ConnectionPool::Lease> all = writer_->borrowAll();
  for (ConnectionPool::Lease& reader : readers_->borrowAll()) all.push_back(std::move(reader));
  std::vector<std::map<std::string, std::string>> settings;
  for (const ConnectionPool::Lease& lease : all) {
    auto& connection = static_cast<Connection&>(*lease);
    settings.push_back(
        {{"journal_mode", connection.query("PRAGMA journal_mode").front().at(0).value_or("")},
         {"synchronous", connection.query("PRAGMA synchronous").front().at(0).value_or("")}});
  }
  return settings;
}

}  // namespace pakupaku::ranking
