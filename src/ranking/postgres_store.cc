// The PostgreSQL store: the same table, boards, indexes and per-score counts
// as the SQLite store, so that a page is read from an index and a rank is a
// sum over the counts of the scores above it. An entry's key is kept once on
// its board by a unique index on its digest (a key may be too long for an
// index of its own), so the same game sent to two servers at once makes one
// entry: the second insert waits for the first and then does nothing. The counts are kept by a
// trigger whose upsert is atomic under concurrent writers. Every statement is
// prepared once per connection; a listing and its ranks are read in one
// read-only snapshot, so they agree with each other whoever writes meanwhile.
#include "ranking/postgres_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "ranking/calendar.h"
#include "ranking/entry_key.h"

namespace pakupaku::ranking {
namespace {

// Held (in the database, for one transaction) while the schema is read,
// made or migrated: a number of our own among the database's advisory locks.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7061697570616275)";

// Each migration takes the database from the version before it to its own.
constexpr const char* kMigrations[] = {
    // 1: the entries, the indexes of the three orders and of the record's
    // digest, and how many entries hold each score, on all time's board
    // (month 0) and on each month's.
    "CREATE TABLE entries ("
    "  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    "  name text NOT NULL,"
    "  score integer NOT NULL,"
    "  year integer NOT NULL,"
    "  month integer NOT NULL,"
    "  week integer NOT NULL,"
    "  password text NOT NULL,"
    "  proof text NOT NULL CHECK (proof IN ('replayed', 'password only')),"
    "  entered bigint NOT NULL,"
    "  entered_month integer NOT NULL CHECK (entered_month > 0),"
    "  record bytea,"
    "  record_digest bytea GENERATED ALWAYS AS (sha256(record)) STORED UNIQUE);"
    "CREATE INDEX entries_by_rank ON entries (score DESC, id);"
    "CREATE INDEX entries_by_month ON entries (entered_month, score DESC, id);"
    "CREATE INDEX entries_by_name ON entries (name, score DESC, id);"
    "CREATE TABLE score_counts ("
    "  board_month integer NOT NULL,"
    "  score integer NOT NULL,"
    "  entries bigint NOT NULL,"
    "  PRIMARY KEY (board_month, score));"
    // Both boards' rows are taken in the same order (all time's first) by
    // every writer, so two writers never wait for each other in a circle.
    "CREATE FUNCTION entries_counted() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    "  IF TG_OP = 'INSERT' THEN"
    "    INSERT INTO score_counts VALUES (0, NEW.score, 1) ON CONFLICT (board_month, score)"
    "      DO UPDATE SET entries = score_counts.entries + 1;"
    "    INSERT INTO score_counts VALUES (NEW.entered_month, NEW.score, 1)"
    "      ON CONFLICT (board_month, score) DO UPDATE SET entries = score_counts.entries + 1;"
    "  ELSE"
    "    UPDATE score_counts SET entries = entries - 1 WHERE board_month = 0 AND score = OLD.score;"
    "    UPDATE score_counts SET entries = entries - 1"
    "      WHERE board_month = OLD.entered_month AND score = OLD.score;"
    "  END IF;"
    "  RETURN NULL;"
    "END $$;"
    "CREATE TRIGGER entries_counted AFTER INSERT OR DELETE ON entries"
    "  FOR EACH ROW EXECUTE FUNCTION entries_counted();",
    // 2, in three parts: each entry gets a board and a key, in place of the
    // record's uniqueness (the key's replaces it); then each entry's key is
    // made (`fillKeys`); then the later entries of a key go to no board, and
    // the indexes, the counts of each board and the bars are made.
    "ALTER TABLE entries DROP COLUMN record_digest;"
    "ALTER TABLE entries ADD COLUMN board text NOT NULL DEFAULT 'proved'"
    "  CHECK (board IN ('proved', 'claims', 'none'));"
    "ALTER TABLE entries ALTER COLUMN board DROP DEFAULT;"
    "UPDATE entries SET board = 'claims' WHERE proof = 'password only';"
    "ALTER TABLE entries ADD COLUMN game_key bytea NOT NULL DEFAULT ''::bytea;"
    "ALTER TABLE entries ALTER COLUMN game_key DROP DEFAULT;",
};

constexpr const char* kVersion2Rest =
    "ALTER TABLE entries ADD COLUMN game_digest bytea"
    "  GENERATED ALWAYS AS (sha256(game_key)) STORED;"
    "CREATE INDEX entries_to_migrate ON entries (board, game_digest, id);"
    "UPDATE entries SET board = 'none' WHERE EXISTS (SELECT 1 FROM entries AS first"
    "  WHERE first.board = entries.board AND first.game_digest = entries.game_digest"
    "  AND first.id < entries.id);"
    "DROP INDEX entries_to_migrate;"
    "DROP INDEX entries_by_rank;"
    "DROP INDEX entries_by_month;"
    "DROP INDEX entries_by_name;"
    "CREATE INDEX entries_by_rank ON entries (board, score DESC, id);"
    "CREATE INDEX entries_by_month ON entries (board, entered_month, score DESC, id);"
    "CREATE INDEX entries_by_name ON entries (board, name, score DESC, id);"
    "CREATE UNIQUE INDEX entries_by_key ON entries (board, game_digest) WHERE board <> 'none';"
    "DROP TRIGGER entries_counted ON entries;"
    "DROP FUNCTION entries_counted();"
    "DROP TABLE score_counts;"
    "CREATE TABLE score_counts ("
    "  board text NOT NULL,"
    "  board_month integer NOT NULL,"
    "  score integer NOT NULL,"
    "  entries bigint NOT NULL,"
    "  PRIMARY KEY (board, board_month, score));"
    "INSERT INTO score_counts SELECT board, 0, score, count(*) FROM entries"
    "  WHERE board <> 'none' GROUP BY board, score;"
    "INSERT INTO score_counts SELECT board, entered_month, score, count(*) FROM entries"
    "  WHERE board <> 'none' GROUP BY board, entered_month, score;"
    // Both boards' rows are taken in the same order (all time's first) by
    // every writer, so two writers never wait for each other in a circle.
    "CREATE FUNCTION entries_counted() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    "  IF TG_OP = 'INSERT' THEN"
    "    IF NEW.board <> 'none' THEN"
    "      INSERT INTO score_counts VALUES (NEW.board, 0, NEW.score, 1)"
    "        ON CONFLICT (board, board_month, score)"
    "        DO UPDATE SET entries = score_counts.entries + 1;"
    "      INSERT INTO score_counts VALUES (NEW.board, NEW.entered_month, NEW.score, 1)"
    "        ON CONFLICT (board, board_month, score)"
    "        DO UPDATE SET entries = score_counts.entries + 1;"
    "    END IF;"
    "  ELSIF OLD.board <> 'none' THEN"
    "    UPDATE score_counts SET entries = entries - 1"
    "      WHERE board = OLD.board AND board_month = 0 AND score = OLD.score;"
    "    UPDATE score_counts SET entries = entries - 1"
    "      WHERE board = OLD.board AND board_month = OLD.entered_month AND score = OLD.score;"
    "  END IF;"
    "  RETURN NULL;"
    "END $$;"
    "CREATE TRIGGER entries_counted AFTER INSERT OR DELETE ON entries"
    "  FOR EACH ROW EXECUTE FUNCTION entries_counted();"
    // The keys of the entries removed by the host, kept out of the ranking
    // until the host lifts the bar (by the removed entry's number).
    "CREATE TABLE barred ("
    "  board text NOT NULL,"
    "  game_digest bytea NOT NULL,"
    "  entry bigint NOT NULL UNIQUE,"
    "  name text NOT NULL,"
    "  score integer NOT NULL,"
    "  removed bigint NOT NULL,"
    "  PRIMARY KEY (board, game_digest));";
// The entries whose keys are made, a batch at a time, and the key's write.
constexpr const char* kUnkeyed =
    "SELECT id, proof, name, score, record FROM entries WHERE id > $1 ORDER BY id LIMIT 256";
// $1 the ids, $2 their keys in hexadecimal digits, as arrays.
constexpr const char* kSetKeys =
    "UPDATE entries SET game_key = decode(keyed.key, 'hex') "
    "FROM unnest($1::bigint[], $2::text[]) AS keyed (id, key) WHERE entries.id = keyed.id";
constexpr const char* kSetAside = "SELECT id FROM entries WHERE board = 'none' ORDER BY id";
static_assert(std::size(kMigrations) == kPostgresSchemaVersion);

#define PAKUPAKU_ENTRY_COLUMNS \
  "SELECT id, name, score, year, month, week, password, proof, entered, board"

// The statements of one board. $1 is the lowest score, $2 the count, $3 and
// $4 the cursor's score and id, $5 the month (0 on all time's board), $6 the
// board ('proved' or 'claims').
struct BoardStatements {
  const char* top;
  const char* tiesAfter;
  const char* below;
  const char* tiesBefore;
  const char* above;
};

constexpr BoardStatements kAllTime{"all top", "all ties after", "all below", "all ties before",
                                   "all above"};
constexpr BoardStatements kThisMonth{"month top", "month ties after", "month below",
                                     "month ties before", "month above"};

// A prepared statement: its name, its text and its parameters' types ('i'
// a bigint, 't' text, 'b' bytes).
struct Prepared {
  const char* name;
  const char* sql;
  const char* types;
};

// The five statements of a board whose entries meet CONDITION.
#define PAKUPAKU_BOARD_QUERY(CONDITION, REST) \
  PAKUPAKU_ENTRY_COLUMNS " FROM entries WHERE " CONDITION " " REST
// clang-format off
#define PAKUPAKU_BOARD_PREPARED(NAMES, CONDITION)                                              \
  Prepared{NAMES.top, PAKUPAKU_BOARD_QUERY(CONDITION,                                          \
      "score >= $1 ORDER BY score DESC, id LIMIT $2"), "iiiiit"},                              \
  Prepared{NAMES.tiesAfter, PAKUPAKU_BOARD_QUERY(CONDITION,                                    \
      "score = $3 AND id > $4 AND score >= $1 ORDER BY id LIMIT $2"), "iiiiit"},               \
  Prepared{NAMES.below, PAKUPAKU_BOARD_QUERY(CONDITION,                                        \
      "score < $3 AND score >= $1 ORDER BY score DESC, id LIMIT $2"), "iiiiit"},               \
  Prepared{NAMES.tiesBefore, PAKUPAKU_BOARD_QUERY(CONDITION,                                   \
      "score = $3 AND id < $4 AND score >= $1 ORDER BY id DESC LIMIT $2"), "iiiiit"},          \
  Prepared{NAMES.above, PAKUPAKU_BOARD_QUERY(CONDITION,                                        \
      "score > $3 AND score >= $1 ORDER BY score, id DESC LIMIT $2"), "iiiiit"}
// clang-format on

// $3 a score, $4 a higher one, $5 the board's month (0: all time), $6 the board.
constexpr const char* kHigher = "higher";
constexpr const char* kBetween = "between";
constexpr const char* kInsert = "insert";
constexpr const char* kIdOfKey = "id of key";
constexpr const char* kBarredAs = "barred as";
constexpr const char* kFind = "find";
constexpr const char* kBestOfName = "best of name";
constexpr const char* kRemove = "remove";
constexpr const char* kBar = "bar";
constexpr const char* kLiftBar = "lift bar";
constexpr const char* kCheck = "check";
constexpr const char* kWritable = "writable";
constexpr const char* kCheckEntries = "check entries";
constexpr const char* kCheckCounts = "check counts";

const Prepared kStatements[] = {
    PAKUPAKU_BOARD_PREPARED(kAllTime, "board = $6 AND"),
    PAKUPAKU_BOARD_PREPARED(kThisMonth, "board = $6 AND entered_month = $5 AND"),
    {kHigher,
     "SELECT coalesce(sum(entries), 0) FROM score_counts WHERE board = $6 AND board_month = $5 "
     "AND score > $3",
     "iiiiit"},
    {kBetween,
     "SELECT coalesce(sum(entries), 0) FROM score_counts WHERE board = $6 AND board_month = $5 "
     "AND score > $3 AND score <= $4",
     "iiiiit"},
    {kInsert,
     "INSERT INTO entries (name, score, year, month, week, password, proof, entered, "
     "entered_month, record, board, game_key) "
     "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) "
     "ON CONFLICT (board, game_digest) WHERE board <> 'none' DO NOTHING RETURNING id",
     "tiiiittiibtb"},
    {kIdOfKey,
     "SELECT id FROM entries WHERE board = $1 AND game_digest = sha256($2) AND board <> 'none'",
     "tb"},
    {kBarredAs, "SELECT entry FROM barred WHERE board = $1 AND game_digest = sha256($2)", "tb"},
    {kFind, PAKUPAKU_ENTRY_COLUMNS ", record, game_key FROM entries WHERE id = $1", "i"},
    {kBestOfName,
     "SELECT id FROM entries WHERE board = 'proved' AND name = $1 ORDER BY score DESC, id "
     "LIMIT 1",
     "t"},
    {kRemove, "DELETE FROM entries WHERE id = $1", "i"},
    // A repeat kept on no board bars its game on the board of its proof.
    {kBar,
     "INSERT INTO barred SELECT CASE proof WHEN 'replayed' THEN 'proved' ELSE 'claims' END, "
     "game_digest, id, name, score, $2 FROM entries WHERE id = $1 ON CONFLICT DO NOTHING",
     "ii"},
    {kLiftBar, "DELETE FROM barred WHERE entry = $1", "i"},
    {kCheck, "SELECT version FROM ranking_schema", ""},
    // What an entry's write needs, asked without writing: a primary (not a
    // standby), a transaction that may write, and the right to add entries
    // and count them (an insert of no row, which the database checks as it
    // would one of a row).
    {kWritable, "SELECT pg_is_in_recovery(), current_setting('transaction_read_only') = 'on'", ""},
    {kCheckEntries, "INSERT INTO entries (name) SELECT NULL WHERE false", ""},
    {kCheckCounts,
     "INSERT INTO score_counts (board_month) SELECT NULL WHERE false "
     "ON CONFLICT (board, board_month, score) DO UPDATE SET entries = score_counts.entries",
     ""},
};

constexpr Oid kBigint = 20;
constexpr Oid kText = 25;
constexpr Oid kBytes = 17;

constexpr const char* kReplayed = "replayed";
constexpr const char* kPasswordOnly = "password only";

// The board an entry of this proof stands on, as the table names it.
const char* boardOf(Proof proof) { return proof == Proof::replayed ? "proved" : "claims"; }
constexpr const char* kNoBoard = "none";

// The words of a connection's last error, on one line.
std::string wordsOf(pg_conn* connection) {
  std::string words = connection ? PQerrorMessage(connection) : "out of memory";
  std::replace(words.begin(), words.end(), '\n', ' ');
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return words.empty() ? "the database did not answer" : words;
}

}  // namespace

bool isPostgresAddress(const std::string& database) {
  return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

// The answer to one statement, freed when it goes.
class PostgresStore::Result {
 public:
  explicit Result(pg_result* result) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(Result&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  pg_result* get() const { return result_; }
  int rows() const { return PQntuples(result_); }
  int changed() const { return std::atoi(PQcmdTuples(result_)); }
  std::string text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column),
                       static_cast<std::size_t>(PQgetlength(result_, row, column)));
  }
  bool null(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
  std::int64_t integer(int row, int column) const {
    return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
  }
  std::string bytes(int row, int column) const {
    if (null(row, column)) return {};
    std::size_t length = 0;
    unsigned char* raw = PQunescapeBytea(
        reinterpret_cast<const unsigned char*>(PQgetvalue(result_, row, column)), &length);
    if (!raw) throw StoreError("a record cannot be read back");
    std::string bytes(reinterpret_cast<const char*>(raw), length);
    PQfreemem(raw);
    return bytes;
  }

  // The entry of a row, from the columns PAKUPAKU_ENTRY_COLUMNS names.
  Entry entry(int row) const {
    Entry entry;
    entry.id = integer(row, 0);
    entry.name = text(row, 1);
    entry.score = static_cast<std::int32_t>(integer(row, 2));
    entry.year = static_cast<std::int32_t>(integer(row, 3));
    entry.month = static_cast<std::int32_t>(integer(row, 4));
    entry.week = static_cast<std::int32_t>(integer(row, 5));
    entry.password = text(row, 6);
    entry.proof = text(row, 7) == kReplayed ? Proof::replayed : Proof::passwordOnly;
    entry.entered = integer(row, 8);
    entry.listed = text(row, 9) != kNoBoard;
    return entry;
  }

 private:
  pg_result* result_;
};

// A database that cannot be reached: unlike a database that answers wrong,
// it may come back.
class PostgresStore::Unreachable : public StoreError {
 public:
  using StoreError::StoreError;
};

PostgresStore::PostgresStore(const std::string& address) : address_(address) {
  try {
    open();
  } catch (const Unreachable&) {
    // Served all the same: each call tries again until the database answers.
  } catch (const StoreError&) {
    PQfinish(connection_);
    throw;
  }
}

PostgresStore::~PostgresStore() { PQfinish(connection_); }

// Connects, brings the schema up to date on the first connection that
// reaches the database, and prepares the statements.
void PostgresStore::open() {
  connect();
  if (!migrated_) {
    migrate();
    migrated_ = true;
  }
  prepare();
}

void PostgresStore::connect() {
  PQfinish(connection_);
  connection_ = nullptr;
  ready_ = false;
  // A database that could not be reached is tried again after a pause, not
  // by every request meanwhile (each would wait for its own attempt).
  const auto now = std::chrono::steady_clock::now();
  if (!unreachable_.empty() && now - lastAttempt_ < kRetryPause) throw Unreachable(unreachable_);
  lastAttempt_ = now;
  // Settings of our own first: the address may override them.
  const char* const keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* const values[] = {"5", "pakupaku-ranking", address_.c_str(), nullptr};
  connection_ = PQconnectdbParams(keys, values, 1);
  if (PQstatus(connection_) != CONNECTION_OK) {
    unreachable_ = "the database cannot be reached: " + wordsOf(connection_);
    throw Unreachable(unreachable_);
  }
  unreachable_.clear();
  // A commit returns once it is on the database's disk, whatever the
  // database's default.
  command("SET synchronous_commit = on");
  command("SET client_min_messages = warning");
}

void PostgresStore::command(const char* sql) {
  Result result(PQexec(connection_, sql));
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const std::string words = wordsOf(connection_);
    if (PQstatus(connection_) != CONNECTION_OK) ready_ = false;
    throw StoreError(words);
  }
}

void PostgresStore::migrate() {
  command("BEGIN");
  try {
    // A schema of this version needs nothing written, so a database that
    // takes no writes (a standby) is still read.
    const Result made(PQexec(connection_, "SELECT to_regclass('ranking_schema') IS NOT NULL"));
    if (PQresultStatus(made.get()) != PGRES_TUPLES_OK) throw StoreError(wordsOf(connection_));
    if (made.text(0, 0) == "t") {
      const Result version(PQexec(connection_, "SELECT version FROM ranking_schema"));
      if (PQresultStatus(version.get()) == PGRES_TUPLES_OK && version.rows() == 1 &&
          version.integer(0, 0) == kPostgresSchemaVersion) {
        command("COMMIT");
        return;
      }
    }
    command(kSchemaLock);
    command("CREATE TABLE IF NOT EXISTS ranking_schema (version integer NOT NULL)");
    Result read(PQexec(connection_, "SELECT version FROM ranking_schema"));
    if (PQresultStatus(read.get()) != PGRES_TUPLES_OK) throw StoreError(wordsOf(connection_));
    if (read.rows() > 1) throw StoreError("the database holds more than one schema version");
    const std::int64_t version = read.rows() == 1 ? read.integer(0, 0) : 0;
    if (version > kPostgresSchemaVersion) {
      throw StoreError("the ranking was written by a later version (schema " +
                       std::to_string(version) + "; this one knows up to " +
                       std::to_string(kPostgresSchemaVersion) + ")");
    }
    for (auto step = static_cast<std::size_t>(version); step < std::size(kMigrations); ++step) {
      command(kMigrations[step]);
    }
    if (version < 2) {
      fillKeys();
      command(kVersion2Rest);
      const Result aside = direct(kSetAside, {});
      for (int row = 0; row < aside.rows(); ++row) setAside_.push_back(aside.integer(row, 0));
    }
    if (version != kPostgresSchemaVersion) {
      command("DELETE FROM ranking_schema");
      const std::string write =
          "INSERT INTO ranking_schema VALUES (" + std::to_string(kPostgresSchemaVersion) + ")";
      command(write.c_str());
    }
    command("COMMIT");
  } catch (const StoreError&) {
    PQclear(PQexec(connection_, "ROLLBACK"));
    throw;
  }
}

// A statement's values as libpq takes them: each as text, or as bytes where
// `binary` names its place; a value that is not there is NULL.
struct PostgresStore::Parameters {
  Parameters(const Values& values, const std::vector<int>& binary) {
    for (std::size_t at = 0; at < values.size(); ++at) {
      const bool bytes =
          std::find(binary.begin(), binary.end(), static_cast<int>(at)) != binary.end();
      texts.push_back(values[at] ? values[at]->data() : nullptr);
      lengths.push_back(values[at] ? static_cast<int>(values[at]->size()) : 0);
      formats.push_back(bytes ? 1 : 0);
    }
  }
  int count() const { return static_cast<int>(texts.size()); }

  std::vector<const char*> texts;
  std::vector<int> lengths;
  std::vector<int> formats;
};

// Runs one statement that is not prepared, with its values (as text, or as
// bytes where `binary` says): the migration's.
PostgresStore::Result PostgresStore::direct(const char* sql, const Values& values,
                                            const std::vector<int>& binary) {
  const Parameters parameters(values, binary);
  Result result(PQexecParams(connection_, sql, parameters.count(), nullptr,
                             parameters.texts.data(), parameters.lengths.data(),
                             parameters.formats.data(), 0));
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw StoreError(wordsOf(connection_));
  }
  return result;
}

// Each entry kept before keys were: a replayed one gets its game's identity
// from its record's replay, a claim its name and score.
void PostgresStore::fillKeys() {
  std::int64_t after = 0;
  for (;;) {
    const Result rows = direct(kUnkeyed, {std::to_string(after)});
    if (rows.rows() == 0) return;
    // The batch's keys are written by one statement, as two arrays.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string ids = "{";
    std::string keys = "{";
    for (int row = 0; row < rows.rows(); ++row) {
      const std::string key =
          rows.text(row, 1) == kReplayed
              ? recordKey(rows.bytes(row, 4))
              : claimKey(rows.text(row, 2), static_cast<std::int32_t>(rows.integer(row, 3)));
      if (row != 0) ids += ',';
      ids += rows.text(row, 0);
      keys += row == 0 ? "\"" : ",\"";
      for (const char byte : key) {
        keys += kDigits[static_cast<unsigned char>(byte) >> 4];
        keys += kDigits[static_cast<unsigned char>(byte) & 0xfu];
      }
      keys += '"';
    }
    direct(kSetKeys, {ids + "}", keys + "}"});
    after = rows.integer(rows.rows() - 1, 0);
  }
}

std::vector<std::int64_t> PostgresStore::setAsideWhenOpened() const { return setAside_; }

void PostgresStore::prepare() {
  for (const Prepared& statement : kStatements) {
    std::vector<Oid> types;
    for (const char* type = statement.types; *type; ++type) {
      types.push_back(*type == 'i' ? kBigint : *type == 't' ? kText : kBytes);
    }
    Result result(PQprepare(connection_, statement.name, statement.sql,
                            static_cast<int>(types.size()), types.data()));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
      throw StoreError(std::string("a statement cannot be prepared: ") + wordsOf(connection_));
    }
  }
  ready_ = true;
}

// Makes the connection again when it was lost, then runs one prepared
// statement with its values (as text, or as bytes where `binary` says).
PostgresStore::Result PostgresStore::run(const char* name, const Values& values,
                                         const std::vector<int>& binary) {
  if (!ready_ || PQstatus(connection_) != CONNECTION_OK) open();
  const Parameters parameters(values, binary);
  Result result(PQexecPrepared(connection_, name, parameters.count(), parameters.texts.data(),
                               parameters.lengths.data(), parameters.formats.data(), 0));
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const std::string words = wordsOf(connection_);
    if (PQstatus(connection_) != CONNECTION_OK) ready_ = false;
    throw StoreError(words);
  }
  return result;
}

// Begins a transaction. A connection found lost only now (the database
// restarted since the last call) is made again, once, and the transaction
// begun on it: nothing was done on the lost one yet.
void PostgresStore::begin(const char* sql) {
  const bool fresh = !ready_ || PQstatus(connection_) != CONNECTION_OK;
  try {
    if (fresh) open();
    command(sql);
  } catch (const StoreError&) {
    // A database that refuses a new connection, or a statement refused on
    // a live one, is not tried again.
    if (fresh || ready_) throw;
    open();
    command(sql);
  }
}

// Runs `work` in one transaction, rolled back when it throws: a read-only
// snapshot, in which what several statements read agrees whatever other
// servers write meanwhile, or a write.
template <typename Work>
auto PostgresStore::transaction(const char* sql, Work work) {
  begin(sql);
  try {
    auto result = work();
    command("COMMIT");
    return result;
  } catch (const StoreError&) {
    if (PQstatus(connection_) == CONNECTION_OK) PQclear(PQexec(connection_, "ROLLBACK"));
    throw;
  }
}

template <typename Work>
auto PostgresStore::inSnapshot(Work work) {
  return transaction("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", work);
}

Added PostgresStore::add(const NewEntry& entry, std::int64_t now) {
  std::lock_guard lock(mutex_);
  // A password alone has no record: NULL.
  const std::optional<std::string> record =
      entry.record.empty() ? std::nullopt : std::optional(entry.record);
  const std::string board = boardOf(entry.proof);
  constexpr int kRecord = 9;
  constexpr int kKey = 11;
  // In a transaction of its own, so that a connection lost before it is made
  // again without doubt over whether the entry was kept; a commit that
  // returned is durable. The entry is read back before the commit, so that
  // once the commit returns nothing more can fail and a kept entry is never
  // answered as a fault. Its rank is counted from the scores committed by
  // then.
  return transaction("BEGIN", [&] {
    Added added;
    const Result insert =
        run(kInsert,
            {entry.name, std::to_string(entry.score), std::to_string(entry.year),
             std::to_string(entry.month), std::to_string(entry.week), entry.password,
             entry.proof == Proof::replayed ? kReplayed : kPasswordOnly, std::to_string(now),
             std::to_string(monthOf(now)), record, board, entry.key},
            {kRecord, kKey});
    if (insert.rows() == 1) {
      // The bar is read after the insert, which waited for any removal of an
      // entry of this key still being committed: a bar made by then is seen,
      // and the entry taken out again.
      const Result barred = run(kBarredAs, {board, entry.key}, {1});
      if (barred.rows() == 1) {
        run(kRemove, {insert.text(0, 0)});
        added.barredAs = barred.integer(0, 0);
        return added;
      }
      std::optional<Entry> found = findInSnapshot(insert.integer(0, 0));
      if (!found) throw StoreError("the entry was removed as it was kept");
      added.entry = std::move(*found);
      return added;
    }
    // The insert waited for the other writer of this key to commit, so its
    // entry is there to be read.
    const Result first = run(kIdOfKey, {board, entry.key}, {1});
    if (first.rows() != 1) throw StoreError("the entry was neither kept nor found");
    std::optional<Entry> found = findInSnapshot(first.integer(0, 0));
    if (!found) throw StoreError("the entry was removed as it was kept");
    added.entry = std::move(*found);
    added.existing = true;
    return added;
  });
}

std::vector<Entry> PostgresStore::list(const Slice& slice) {
  std::lock_guard lock(mutex_);
  return inSnapshot([&] { return listInSnapshot(slice); });
}

std::vector<Entry> PostgresStore::listInSnapshot(const Slice& slice) {
  const BoardStatements& names = slice.board == Board::thisMonth ? kThisMonth : kAllTime;
  const std::string month =
      std::to_string(slice.board == Board::thisMonth ? monthOf(slice.now) : 0);
  const std::string board =
      boardOf(slice.board == Board::claims ? Proof::passwordOnly : Proof::replayed);
  std::vector<Entry> entries;
  // Adds the rows of one statement, up to the slice's count.
  auto take = [&](const char* name, const Cursor& cursor) {
    if (static_cast<int>(entries.size()) >= slice.count) return;
    const Result rows =
        run(name, {std::to_string(slice.lowestScore),
                   std::to_string(slice.count - static_cast<int>(entries.size())),
                   std::to_string(cursor.score), std::to_string(cursor.id), month, board});
    for (int row = 0; row < rows.rows(); ++row) entries.push_back(rows.entry(row));
  };
  if (slice.before) {
    take(names.tiesBefore, *slice.before);
    take(names.above, *slice.before);
    std::reverse(entries.begin(), entries.end());
  } else if (slice.after) {
    take(names.tiesAfter, *slice.after);
    take(names.below, *slice.after);
  } else {
    take(names.top, Cursor{});
  }
  if (entries.empty()) return entries;

  // A rank is 1 + the number of higher scores on the board: for the first
  // entry, a sum over the counts of the scores above it; for each next score,
  // the rank above plus the entries of the scores between the two.
  auto count = [&](const char* name, std::int32_t score, std::int32_t upTo) {
    const Result sum =
        run(name, {"0", "0", std::to_string(score), std::to_string(upTo), month, board});
    return sum.integer(0, 0);
  };
  entries.front().rank = count(kHigher, entries.front().score, 0) + 1;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const Entry& above = entries[i - 1];
    entries[i].rank = entries[i].score == above.score
                          ? above.rank
                          : above.rank + count(kBetween, entries[i].score, above.score);
  }
  return entries;
}

std::vector<Entry> PostgresStore::aroundName(const std::string& name, int around) {
  std::lock_guard lock(mutex_);
  return inSnapshot([&] {
    std::vector<Entry> entries;
    const Result best = run(kBestOfName, {name});
    if (best.rows() == 0) return entries;
    std::optional<Entry> found = findInSnapshot(best.integer(0, 0));
    if (!found) return entries;
    found->record.clear();
    found->key.clear();
    const Cursor place{found->score, found->id};
    Slice above;
    above.before = place;
    above.count = around;
    entries = listInSnapshot(above);
    entries.push_back(std::move(*found));
    Slice below;
    below.after = place;
    below.count = around;
    for (Entry& lower : listInSnapshot(below)) entries.push_back(std::move(lower));
    return entries;
  });
}

std::optional<Entry> PostgresStore::find(std::int64_t id) {
  std::lock_guard lock(mutex_);
  return inSnapshot([&] { return findInSnapshot(id); });
}

std::optional<Entry> PostgresStore::findInSnapshot(std::int64_t id) {
  const Result row = run(kFind, {std::to_string(id)});
  if (row.rows() == 0) return std::nullopt;
  Entry entry = row.entry(0);
  entry.record = row.bytes(0, 10);
  entry.key = row.bytes(0, 11);
  if (!entry.listed) return entry;
  const Result higher =
      run(kHigher, {"0", "0", std::to_string(entry.score), "0", "0", boardOf(entry.proof)});
  entry.rank = higher.integer(0, 0) + 1;
  return entry;
}

Removal PostgresStore::remove(std::int64_t id, bool allowAgain) {
  std::lock_guard lock(mutex_);
  const std::string number = std::to_string(id);
  return transaction("BEGIN", [&] {
    if (!allowAgain) run(kBar, {number, std::to_string(secondsNow())});
    if (run(kRemove, {number}).changed() > 0) return Removal::removed;
    if (allowAgain && run(kLiftBar, {number}).changed() > 0) return Removal::barLifted;
    return Removal::nothing;
  });
}

// In a transaction of the kind an entry is added in, rolled back: it writes
// nothing, and the database's own state says whether it takes writes.
void PostgresStore::check() {
  std::lock_guard lock(mutex_);
  begin("BEGIN");
  try {
    run(kCheck, {});
    const Result state = run(kWritable, {});
    if (state.text(0, 0) == "t") {
      throw StoreError("the database is a standby, which takes no entries");
    }
    if (state.text(0, 1) == "t") {
      throw StoreError(
          "the database takes no writes: its transactions are read-only "
          "(default_transaction_read_only)");
    }
    try {
      run(kCheckEntries, {});
      run(kCheckCounts, {});
    } catch (const StoreError& error) {
      throw StoreError(std::string("the database refuses entries: ") + error.what());
    }
    command("ROLLBACK");
  } catch (const StoreError&) {
    if (PQstatus(connection_) == CONNECTION_OK) PQclear(PQexec(connection_, "ROLLBACK"));
    throw;
  }
}

}  // namespace pakupaku::ranking
