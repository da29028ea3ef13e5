// The SQLite store: one table of entries, with an index for each order a page
// walks (a board's entries, this month's, one name's), so that a page is read
// from an index whatever the number of entries. Pages go by keyset: the
// entries just after (or before) a known score and id, in two index ranges
// (the rest of that score's ties, then the lower scores), never by an offset.
// Each entry stands on one board ('proved' for a replayed game, 'claims' for
// a password alone, 'none' for a repeat kept from before), and a unique index
// keeps one entry a key on each board.
#include "ranking/sqlite_store.h"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <algorithm>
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
static_assert(std::size(kMigrations) == kSchemaVersion);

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
// The entries whose keys are made, a batch at a time, and the key's write.
constexpr const char* kUnkeyed =
    "SELECT id, proof, name, score, record FROM entries WHERE id > ?1 ORDER BY id LIMIT 256";
constexpr const char* kSetKey = "UPDATE entries SET game_key = ?2 WHERE id = ?1";
constexpr const char* kSetAside = "SELECT id FROM entries WHERE board = 'none' ORDER BY id";

#define PAKUPAKU_ENTRY_COLUMNS \
  "SELECT id, name, score, year, month, week, password, proof, entered, board"

// The statements of one board. ?1 is the lowest score, ?2 the count, ?3 and
// ?4 the cursor's score and id, ?5 the month (on this month's board), ?6 the
// board ('proved' or 'claims').
struct BoardStatements {
  const char* top;
  const char* tiesAfter;
  const char* below;
  const char* tiesBefore;
  const char* above;
  const char* higher;   // the number of entries with a higher score than ?3
  const char* between;  // the number of entries with a score above ?3 up to ?4
};

#define PAKUPAKU_BOARD_STATEMENTS(CONDITION, COUNTS)                                           \
  BoardStatements {                                                                            \
    PAKUPAKU_ENTRY_COLUMNS " FROM entries WHERE " CONDITION                                    \
                           " score >= ?1 ORDER BY score DESC, id LIMIT ?2",                    \
        PAKUPAKU_ENTRY_COLUMNS " FROM entries WHERE " CONDITION                                \
                               " score = ?3 AND id > ?4 AND score >= ?1 ORDER BY id LIMIT ?2", \
        PAKUPAKU_ENTRY_COLUMNS " FROM entries WHERE " CONDITION                                \
                               " score < ?3 AND score >= ?1 ORDER BY score DESC, id LIMIT ?2", \
        PAKUPAKU_ENTRY_COLUMNS                                                                 \
        " FROM entries WHERE " CONDITION                                                       \
        " score = ?3 AND id < ?4 AND score >= ?1 ORDER BY id DESC LIMIT ?2",                   \
        PAKUPAKU_ENTRY_COLUMNS " FROM entries WHERE " CONDITION                                \
                               " score > ?3 AND score >= ?1 ORDER BY score, id DESC LIMIT ?2", \
        "SELECT coalesce(sum(entries), 0) FROM score_counts WHERE " COUNTS " AND score > ?3",  \
        "SELECT coalesce(sum(entries), 0) FROM score_counts WHERE " COUNTS                     \
        " AND score > ?3 AND score <= ?4"                                                      \
  }

constexpr BoardStatements kAllTime =
    PAKUPAKU_BOARD_STATEMENTS("board = ?6 AND", "board = ?6 AND board_month = 0");
constexpr BoardStatements kThisMonth = PAKUPAKU_BOARD_STATEMENTS(
    "board = ?6 AND entered_month = ?5 AND", "board = ?6 AND board_month = ?5");

constexpr const char* kInsert =
    "INSERT INTO entries (name, score, year, month, week, password, proof, entered, "
    "entered_month, record, board, game_key) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
    "ON CONFLICT (board, game_key) WHERE board <> 'none' DO NOTHING";
constexpr const char* kIdOfKey =
    "SELECT id FROM entries WHERE board = ?1 AND game_key = ?2 AND board <> 'none'";
constexpr const char* kBarredAs = "SELECT entry FROM barred WHERE board = ?1 AND game_key = ?2";
constexpr const char* kFind =
    PAKUPAKU_ENTRY_COLUMNS ", record, game_key FROM entries WHERE id = ?1";
constexpr const char* kBestOfName =
    "SELECT id FROM entries WHERE board = 'proved' AND name = ?1 ORDER BY score DESC, id LIMIT 1";
constexpr const char* kRemove = "DELETE FROM entries WHERE id = ?1";
constexpr const char* kBar =
    "INSERT INTO barred VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT DO NOTHING";
constexpr const char* kLiftBar = "DELETE FROM barred WHERE entry = ?1";
constexpr const char* kCheck = "SELECT count(*) FROM sqlite_schema";

constexpr const char* kReplayed = "replayed";
constexpr const char* kPasswordOnly = "password only";

// The board an entry of this proof stands on, as the table names it.
std::string boardOf(Proof proof) { return proof == Proof::replayed ? "proved" : "claims"; }
constexpr const char* kNoBoard = "none";

}  // namespace

// One prepared statement, kept for the store's life, bound and stepped by one
// call and reset when that call is done with it.
class SqliteStore::Statement {
 public:
  Statement(sqlite3* database, sqlite3_stmt* statement)
      : database_(database), statement_(statement) {}
  ~Statement() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  Statement& bind(int index, const std::string& text) {
    check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bindBlob(int index, const std::string& bytes) {
    check(sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bindBlobOrNull(int index, const std::string& bytes) {
    check(bytes.empty() ? sqlite3_bind_null(statement_, index)
                        : sqlite3_bind_blob(statement_, index, bytes.data(),
                                            static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
    return *this;
  }

  // True while a row has come; false once the statement is done.
  bool step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    throw StoreError(sqlite3_errmsg(database_));
  }

  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string text(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return bytes ? std::string(bytes,
                               static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                 : std::string();
  }

  // The entry of the current row, from the columns PAKUPAKU_ENTRY_COLUMNS names.
  Entry entry() const {
    Entry entry;
    entry.id = integer(0);
    entry.name = text(1);
    entry.score = static_cast<std::int32_t>(integer(2));
    entry.year = static_cast<std::int32_t>(integer(3));
    entry.month = static_cast<std::int32_t>(integer(4));
    entry.week = static_cast<std::int32_t>(integer(5));
    entry.password = text(6);
    entry.proof = text(7) == kReplayed ? Proof::replayed : Proof::passwordOnly;
    entry.entered = integer(8);
    entry.listed = text(9) != kNoBoard;
    return entry;
  }

 private:
  void check(int result) {
    if (result != SQLITE_OK) throw StoreError(sqlite3_errmsg(database_));
  }

  sqlite3* database_;
  sqlite3_stmt* statement_;
};

SqliteStore::SqliteStore(const std::string& path) {
  const int opened = sqlite3_open_v2(path.c_str(), &database_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (opened != SQLITE_OK) {
    const std::string reason = database_ ? sqlite3_errmsg(database_) : sqlite3_errstr(opened);
    sqlite3_close(database_);
    throw StoreError(path + ": " + reason);
  }
  try {
    sqlite3_busy_timeout(database_, 5000);
    // WAL keeps readers going while an entry is written; FULL syncs the log
    // at every commit, so a commit that returned is on the disk.
    {
      Statement journal = statement("PRAGMA journal_mode = WAL");
      if (!journal.step() || journal.text(0) != "wal") {
        throw StoreError("the database cannot keep a write-ahead log");
      }
    }
    char* fault = nullptr;
    if (sqlite3_exec(database_, "PRAGMA synchronous = FULL", nullptr, nullptr, &fault) !=
        SQLITE_OK) {
      const std::string reason = fault ? fault : "cannot set synchronous writes";
      sqlite3_free(fault);
      throw StoreError(reason);
    }
    migrate();
  } catch (const StoreError& error) {
    for (auto& [sql, prepared] : prepared_) sqlite3_finalize(prepared);
    sqlite3_close(database_);
    throw StoreError(path + ": " + error.what());
  }
}

SqliteStore::~SqliteStore() {
  for (auto& [sql, prepared] : prepared_) sqlite3_finalize(prepared);
  sqlite3_close(database_);
}

SqliteStore::Statement SqliteStore::statement(const char* sql) {
  sqlite3_stmt*& prepared = prepared_[sql];
  if (!prepared && sqlite3_prepare_v3(database_, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared,
                                      nullptr) != SQLITE_OK) {
    prepared_.erase(sql);
    throw StoreError(sqlite3_errmsg(database_));
  }
  return Statement(database_, prepared);
}

void SqliteStore::execute(const char* sql) {
  char* fault = nullptr;
  if (sqlite3_exec(database_, sql, nullptr, nullptr, &fault) != SQLITE_OK) {
    const std::string reason = fault ? fault : sqlite3_errmsg(database_);
    sqlite3_free(fault);
    throw StoreError(reason);
  }
}

// Runs `work` in one immediate transaction (the file's writer from its
// start), rolled back when it throws.
template <typename Work>
auto SqliteStore::transaction(Work work) {
  execute("BEGIN IMMEDIATE");
  try {
    auto result = work();
    execute("COMMIT");
    return result;
  } catch (const StoreError&) {
    sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void SqliteStore::migrate() {
  // A file this server may only read is served as it is, when it needs no
  // migration: its pages answer, and its entries are refused.
  if (sqlite3_db_readonly(database_, "main") == 1) {
    Statement read = statement("PRAGMA user_version");
    const std::int64_t version = read.step() ? read.integer(0) : 0;
    if (version == kSchemaVersion) return;
    throw StoreError("the file is read-only to this server, and its ranking (schema " +
                     std::to_string(version) + ") must first be brought to schema " +
                     std::to_string(kSchemaVersion));
  }
  // One writer at a time: a second server opening the same file waits, then
  // finds the schema made.
  transaction([this] {
    std::int64_t version = 0;
    {
      Statement read = statement("PRAGMA user_version");
      if (read.step()) version = read.integer(0);
    }
    if (version > kSchemaVersion) {
      throw StoreError("the ranking was written by a later version (schema " +
                       std::to_string(version) + "; this one knows up to " +
                       std::to_string(kSchemaVersion) + ")");
    }
    if (version == 0) {
      Statement tables = statement("SELECT count(*) FROM sqlite_schema");
      if (tables.step() && tables.integer(0) != 0) {
        throw StoreError("the file holds a database that is not a ranking");
      }
    }
    for (auto step = static_cast<std::size_t>(version); step < std::size(kMigrations); ++step) {
      execute(kMigrations[step]);
    }
    if (version < 3) {
      fillKeys();
      execute(kVersion3Rest);
      // A new file has nothing to set aside, and says nothing.
      Statement aside = statement(kSetAside);
      while (aside.step()) setAside_.push_back(aside.integer(0));
    }
    return 0;
  });
}

// Each entry kept before keys were: a replayed one gets its game's identity
// from its record's replay, a claim its name and score.
void SqliteStore::fillKeys() {
  std::int64_t after = 0;
  for (;;) {
    struct Keyed {
      std::int64_t id;
      std::string key;
    };
    std::vector<Keyed> batch;
    {
      Statement rows = statement(kUnkeyed);
      rows.bind(1, after);
      while (rows.step()) {
        const std::int64_t id = rows.integer(0);
        batch.push_back(
            {id, rows.text(1) == kReplayed
                     ? recordKey(rows.text(4))
                     : claimKey(rows.text(2), static_cast<std::int32_t>(rows.integer(3)))});
      }
    }
    if (batch.empty()) return;
    for (const Keyed& keyed : batch) {
      Statement write = statement(kSetKey);
      write.bind(1, keyed.id).bindBlob(2, keyed.key);
      write.step();
    }
    after = batch.back().id;
  }
}

std::vector<std::int64_t> SqliteStore::setAsideWhenOpened() const { return setAside_; }

// An entry written to a file no longer at its name would be lost when the
// server stops: the write-ahead log of a deleted file takes it all the same.
void SqliteStore::refuseWhenMoved() {
  int moved = 0;
  if (sqlite3_file_control(database_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
      moved != 0) {
    throw StoreError(
        "the ranking's file was moved or deleted while the server ran; start the server again "
        "on the file");
  }
}

Added SqliteStore::add(const NewEntry& entry, std::int64_t now) {
  std::lock_guard lock(mutex_);
  refuseWhenMoved();
  const std::string board = boardOf(entry.proof);
  // The bar is read and the entry kept in one transaction, so that a removal
  // by another process comes wholly before or wholly after.
  Added added = transaction([&] {
    Added result;
    {
      Statement barred = statement(kBarredAs);
      barred.bind(1, board).bindBlob(2, entry.key);
      if (barred.step()) {
        result.barredAs = barred.integer(0);
        return result;
      }
    }
    {
      Statement insert = statement(kInsert);
      insert.bind(1, entry.name)
          .bind(2, entry.score)
          .bind(3, entry.year)
          .bind(4, entry.month)
          .bind(5, entry.week)
          .bind(6, entry.password)
          .bind(7, std::string(entry.proof == Proof::replayed ? kReplayed : kPasswordOnly))
          .bind(8, now)
          .bind(9, monthOf(now))
          .bindBlobOrNull(10, entry.record)
          .bind(11, board)
          .bindBlob(12, entry.key);
      insert.step();
      if (sqlite3_changes(database_) == 1) {
        result.entry.id = sqlite3_last_insert_rowid(database_);
        return result;
      }
    }
    Statement first = statement(kIdOfKey);
    first.bind(1, board).bindBlob(2, entry.key);
    if (!first.step()) throw StoreError("the entry was neither kept nor found");
    result.entry.id = first.integer(0);
    result.existing = true;
    return result;
  });
  if (added.barredAs != 0) return added;
  std::optional<Entry> kept = findLocked(added.entry.id);
  if (!kept) throw StoreError("the entry was removed as it was kept");
  added.entry = std::move(*kept);
  return added;
}

std::vector<Entry> SqliteStore::list(const Slice& slice) {
  std::lock_guard lock(mutex_);
  return listLocked(slice);
}

std::vector<Entry> SqliteStore::listLocked(const Slice& slice) {
  const BoardStatements& sql = slice.board == Board::thisMonth ? kThisMonth : kAllTime;
  const std::string board =
      boardOf(slice.board == Board::claims ? Proof::passwordOnly : Proof::replayed);
  const std::int32_t month = monthOf(slice.now);
  std::vector<Entry> entries;
  // Adds the rows of one statement, up to the slice's count.
  auto take = [&](const char* text, const Cursor& cursor) {
    if (static_cast<int>(entries.size()) >= slice.count) return;
    Statement query = statement(text);
    query.bind(1, slice.lowestScore)
        .bind(2, slice.count - static_cast<int>(entries.size()))
        .bind(3, cursor.score)
        .bind(4, cursor.id)
        .bind(5, month)
        .bind(6, board);
    while (query.step()) entries.push_back(query.entry());
  };
  if (slice.before) {
    take(sql.tiesBefore, *slice.before);
    take(sql.above, *slice.before);
    std::reverse(entries.begin(), entries.end());
  } else if (slice.after) {
    take(sql.tiesAfter, *slice.after);
    take(sql.below, *slice.after);
  } else {
    take(sql.top, Cursor{});
  }
  if (entries.empty()) return entries;

  // A rank is 1 + the number of higher scores on the board: for the first
  // entry, a sum over the counts of the scores above it; for each next score,
  // the rank above plus the entries of the scores between the two. A tie
  // shares the rank of the entry above.
  auto count = [&](const char* text, std::int32_t score, std::int32_t upTo) {
    Statement query = statement(text);
    query.bind(3, score).bind(4, upTo).bind(5, month).bind(6, board);
    query.step();
    return query.integer(0);
  };
  entries.front().rank = count(sql.higher, entries.front().score, 0) + 1;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const Entry& above = entries[i - 1];
    entries[i].rank = entries[i].score == above.score
                          ? above.rank
                          : above.rank + count(sql.between, entries[i].score, above.score);
  }
  return entries;
}

std::vector<Entry> SqliteStore::aroundName(const std::string& name, int around) {
  std::lock_guard lock(mutex_);
  std::int64_t id = 0;
  {
    Statement best = statement(kBestOfName);
    best.bind(1, name);
    if (!best.step()) return {};
    id = best.integer(0);
  }
  std::optional<Entry> best = findLocked(id);
  if (!best) return {};
  best->record.clear();
  best->key.clear();
  const Cursor place{best->score, best->id};
  Slice above;
  above.before = place;
  above.count = around;
  std::vector<Entry> entries = listLocked(above);
  entries.push_back(std::move(*best));
  Slice below;
  below.after = place;
  below.count = around;
  for (Entry& lower : listLocked(below)) {
    entries.push_back(std::move(lower));
  }
  return entries;
}

std::optional<Entry> SqliteStore::find(std::int64_t id) {
  std::lock_guard lock(mutex_);
  return findLocked(id);
}

std::optional<Entry> SqliteStore::findLocked(std::int64_t id) {
  Entry entry;
  {
    Statement query = statement(kFind);
    query.bind(1, id);
    if (!query.step()) return std::nullopt;
    entry = query.entry();
    entry.record = query.text(10);
    entry.key = query.text(11);
  }
  if (!entry.listed) return entry;
  Statement higher = statement(kAllTime.higher);
  higher.bind(3, entry.score).bind(6, boardOf(entry.proof));
  higher.step();
  entry.rank = higher.integer(0) + 1;
  return entry;
}

Removal SqliteStore::remove(std::int64_t id, bool allowAgain) {
  std::lock_guard lock(mutex_);
  return transaction([&] {
    std::optional<Entry> entry = findLocked(id);
    if (!entry) {
      if (!allowAgain) return Removal::nothing;
      Statement lift = statement(kLiftBar);
      lift.bind(1, id);
      lift.step();
      return sqlite3_changes(database_) > 0 ? Removal::barLifted : Removal::nothing;
    }
    {
      Statement erase = statement(kRemove);
      erase.bind(1, id);
      erase.step();
    }
    if (!allowAgain) {
      Statement bar = statement(kBar);
      bar.bind(1, boardOf(entry->proof))
          .bindBlob(2, entry->key)
          .bind(3, id)
          .bind(4, entry->name)
          .bind(5, entry->score)
          .bind(6, secondsNow());
      bar.step();
    }
    return Removal::removed;
  });
}

// Reads, then asks what a write needs: a file this server may write, still
// at its name, on a file system that takes writes, and the writer's lock,
// which a write transaction takes and gives back at once (it writes nothing:
// SQLite keeps a transaction's pages until it commits).
void SqliteStore::check() {
  std::lock_guard lock(mutex_);
  {
    Statement read = statement(kCheck);
    read.step();
  }
  if (sqlite3_db_readonly(database_, "main") == 1) {
    throw StoreError("the ranking's file is read-only to this server, so it takes no entries");
  }
  refuseWhenMoved();
  struct statvfs system {};
  if (statvfs(sqlite3_db_filename(database_, "main"), &system) == 0 &&
      (system.f_flag & ST_RDONLY) != 0) {
    throw StoreError("the file system that holds the ranking is read-only, so it takes no entries");
  }
  char* fault = nullptr;
  if (sqlite3_exec(database_, "BEGIN IMMEDIATE", nullptr, nullptr, &fault) != SQLITE_OK) {
    const std::string reason = fault ? fault : sqlite3_errmsg(database_);
    sqlite3_free(fault);
    throw StoreError("the ranking cannot be written: " + reason);
  }
  sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace pakupaku::ranking
