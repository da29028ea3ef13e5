// The PostgreSQL store: the schema and its migrations, and a pool of
// connections, each made when first needed and made again when lost. The
// ranking itself is ranking/sql_store.cc. An entry's key is kept once on its
// board by a unique index on its digest, so the same game sent to two
// servers at once makes one entry: the second insert waits for the first and
// then does nothing. The per-score counts are kept by a trigger whose upsert
// is atomic under concurrent writers, and a count that falls to nothing is
// deleted, as are the counts of the buckets of scores that ranks are summed
// from. A read runs in one read-only snapshot, so a page's rows and ranks
// agree whoever writes meanwhile.
#include "ranking/postgres_store.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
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
// 3: the digest of an entry's key is written with the entry (as the SQLite
// store writes it) rather than made by the database, and a count that falls
// to nothing is deleted, so that the counts hold only scores that are there.
constexpr const char* kVersion3 =
    "ALTER TABLE entries ALTER COLUMN game_digest DROP EXPRESSION;"
    "ALTER TABLE entries ALTER COLUMN game_digest SET NOT NULL;"
    "DELETE FROM score_counts WHERE entries = 0;"
    // Fired after entries_counted (triggers fire in the order of their names).
    "CREATE FUNCTION entries_emptied() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    "  DELETE FROM score_counts WHERE board = OLD.board"
    "    AND board_month IN (0, OLD.entered_month) AND score = OLD.score AND entries = 0;"
    "  RETURN NULL;"
    "END $$;"
    "CREATE TRIGGER entries_emptied AFTER DELETE ON entries"
    "  FOR EACH ROW WHEN (OLD.board <> 'none') EXECUTE FUNCTION entries_emptied();";
// 4: the counts at coarser grains, so that a rank sums a few hundred rows
// however many scores stand above it: how many entries of each board (and
// month, 0 for all time) hold a score in each bucket of 2^8, 2^16 and 2^24
// scores (the score shifted right by the grain), made from the entries and
// kept by the triggers with the counts of each score, taken in the same order
// (each score's, then the buckets' from the finest) by every writer; and each
// record's SHA-256 digest, written with the entry, in an index of its own, so
// that a record sent again is found without its replay.
constexpr const char* kVersion4 =
    "CREATE TABLE score_buckets ("
    "  board text NOT NULL,"
    "  board_month integer NOT NULL,"
    "  grain integer NOT NULL,"
    "  bucket integer NOT NULL,"
    "  entries bigint NOT NULL,"
    "  PRIMARY KEY (board, board_month, grain, bucket));"
    "INSERT INTO score_buckets SELECT board, board_month, grain, score >> grain, count(*)"
    "  FROM (SELECT board, 0 AS board_month, score FROM entries WHERE board <> 'none'"
    "  UNION ALL SELECT board, entered_month, score FROM entries WHERE board <> 'none') AS counted,"
    "  (VALUES (8), (16), (24)) AS grains (grain)"
    "  GROUP BY board, board_month, grain, score >> grain;"
    "CREATE OR REPLACE FUNCTION entries_counted() RETURNS trigger LANGUAGE plpgsql AS $$"
    "DECLARE the_month integer; the_grain integer; BEGIN"
    "  IF TG_OP = 'INSERT' THEN"
    "    IF NEW.board <> 'none' THEN"
    "      INSERT INTO score_counts VALUES (NEW.board, 0, NEW.score, 1)"
    "        ON CONFLICT (board, board_month, score)"
    "        DO UPDATE SET entries = score_counts.entries + 1;"
    "      INSERT INTO score_buckets VALUES (NEW.board, 0, 8, NEW.score >> 8, 1),"
    "        (NEW.board, 0, 16, NEW.score >> 16, 1), (NEW.board, 0, 24, NEW.score >> 24, 1)"
    "        ON CONFLICT (board, board_month, grain, bucket)"
    "        DO UPDATE SET entries = score_buckets.entries + 1;"
    "      INSERT INTO score_counts VALUES (NEW.board, NEW.entered_month, NEW.score, 1)"
    "        ON CONFLICT (board, board_month, score)"
    "        DO UPDATE SET entries = score_counts.entries + 1;"
    "      INSERT INTO score_buckets VALUES (NEW.board, NEW.entered_month, 8, NEW.score >> 8, 1),"
    "        (NEW.board, NEW.entered_month, 16, NEW.score >> 16, 1),"
    "        (NEW.board, NEW.entered_month, 24, NEW.score >> 24, 1)"
    "        ON CONFLICT (board, board_month, grain, bucket)"
    "        DO UPDATE SET entries = score_buckets.entries + 1;"
    "    END IF;"
    "  ELSIF OLD.board <> 'none' THEN"
    "    FOREACH the_month IN ARRAY ARRAY[0, OLD.entered_month] LOOP"
    "      UPDATE score_counts SET entries = entries - 1"
    "        WHERE board = OLD.board AND board_month = the_month AND score = OLD.score;"
    "      FOREACH the_grain IN ARRAY ARRAY[8, 16, 24] LOOP"
    "        UPDATE score_buckets SET entries = entries - 1 WHERE board = OLD.board"
    "          AND board_month = the_month AND grain = the_grain"
    "          AND bucket = OLD.score >> the_grain;"
    "      END LOOP;"
    "    END LOOP;"
    "  END IF;"
    "  RETURN NULL;"
    "END $$;"
    "CREATE OR REPLACE FUNCTION entries_emptied() RETURNS trigger LANGUAGE plpgsql AS $$"
    "DECLARE the_grain integer; BEGIN"
    "  DELETE FROM score_counts WHERE board = OLD.board"
    "    AND board_month IN (0, OLD.entered_month) AND score = OLD.score AND entries = 0;"
    "  FOREACH the_grain IN ARRAY ARRAY[8, 16, 24] LOOP"
    "    DELETE FROM score_buckets WHERE board = OLD.board"
    "      AND board_month IN (0, OLD.entered_month) AND grain = the_grain"
    "      AND bucket = OLD.score >> the_grain AND entries = 0;"
    "  END LOOP;"
    "  RETURN NULL;"
    "END $$;"
    "ALTER TABLE entries ADD COLUMN record_digest bytea;"
    "UPDATE entries SET record_digest = sha256(record) WHERE record IS NOT NULL;"
    "CREATE INDEX entries_by_record ON entries (record_digest) WHERE record_digest IS NOT NULL;";
// 5: each board's generation, which grows in each transaction that adds an
// entry to the board or takes one off, so that every server can tell that a
// page it made of the board is no longer true.
constexpr const char* kVersion5 =
    "CREATE TABLE board_generations ("
    "  board text PRIMARY KEY CHECK (board IN ('proved', 'claims')),"
    "  generation bigint NOT NULL);"
    "INSERT INTO board_generations VALUES ('proved', 0), ('claims', 0);";
// Then 2's rest, 3, 4 and 5 above.
static_assert(std::size(kMigrations) + 3 == kPostgresSchemaVersion);

constexpr const char* kCheck = "SELECT version FROM ranking_schema";
// What an entry's write needs, asked without writing: a primary (not a
// standby), a transaction that may write, and the right to add entries and
// count them (an insert of no row, which the database checks as it would
// one of a row).
constexpr const char* kWritable =
    "SELECT pg_is_in_recovery(), current_setting('transaction_read_only') = 'on'";
constexpr const char* kCheckEntries = "INSERT INTO entries (name) SELECT NULL WHERE false";
constexpr const char* kCheckCounts =
    "INSERT INTO score_counts (board_month) SELECT NULL WHERE false "
    "ON CONFLICT (board, board_month, score) DO UPDATE SET entries = score_counts.entries";
constexpr const char* kCheckGenerations =
    "UPDATE board_generations SET generation = generation WHERE false";

constexpr Oid kBytesType = 17;

// The SQLSTATE of a write the database's disk had no room for.
constexpr std::string_view kDiskFull = "53100";

// What a write whose commit went unanswered is answered with.
const std::string kCommitUnknown =
    "the commit was sent but not answered, so whether the entry was kept is not known: ";

// While the database's disk was last found full, the check writes a little
// in a table of its own, which a transaction rolled back leaves nowhere: the
// database takes room for a table's first row on its disk at once.
constexpr const char* kSpaceTable =
    "CREATE TEMPORARY TABLE pakupaku_space_check (bytes bytea) ON COMMIT DROP";
constexpr const char* kSpaceWrite =
    "INSERT INTO pakupaku_space_check SELECT decode(repeat('00', 1024), 'hex')";

// Cancels, aside, the statement under way on `connection`, which is about
// to be dropped: a cancel is a connection of its own to the database, which
// libpq waits on with no bound, so it runs on a thread of its own that no
// one waits for. It ends when the database answers it (at once, or once a
// database stopped in its tracks runs again). At most kMostCancels are under
// way at once (postgres_store.h).
std::atomic<int> cancelsUnderWay = 0;

void cancelAside(pg_conn* connection) {
  if (!connection || ++cancelsUnderWay > kMostCancels) {
    --cancelsUnderWay;
    return;
  }
  PGcancel* cancel = PQgetCancel(connection);
  if (!cancel) {
    --cancelsUnderWay;
    return;
  }
  try {
    std::thread([cancel] {
      char words[256];
      PQcancel(cancel, words, sizeof words);
      PQfreeCancel(cancel);
      --cancelsUnderWay;
    }).detach();
  } catch (const std::system_error&) {
    PQfreeCancel(cancel);
    --cancelsUnderWay;
  }
}

// The words of a connection's last error, on one line.
std::string wordsOf(pg_conn* connection) {
  std::string words = connection ? PQerrorMessage(connection) : "out of memory";
  std::replace(words.begin(), words.end(), '\n', ' ');
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return words.empty() ? "the database did not answer" : words;
}

// A statement's values as libpq takes them: each as text, or bytes as bytes;
// NULL as nothing.
struct Parameters {
  explicit Parameters(const Values& values) {
    for (const Value& value : values) {
      if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        owned.push_back(std::to_string(*whole));
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        owned.push_back(*text);
      } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
        owned.push_back(bytes->bytes);
      } else {
        owned.emplace_back();
      }
    }
    for (std::size_t at = 0; at < values.size(); ++at) {
      const bool null = std::holds_alternative<std::nullptr_t>(values[at]);
      texts.push_back(null ? nullptr : owned[at].data());
      lengths.push_back(static_cast<int>(owned[at].size()));
      formats.push_back(std::holds_alternative<Bytes>(values[at]) ? 1 : 0);
    }
  }
  int count() const { return static_cast<int>(texts.size()); }

  std::vector<std::string> owned;
  std::vector<const char*> texts;
  std::vector<int> lengths;
  std::vector<int> formats;
};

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

  // Every row, bytes columns as their bytes.
  Rows all() const {
    Rows all;
    const int columns = PQnfields(result_);
    for (int row = 0; row < rows(); ++row) {
      Row values;
      for (int column = 0; column < columns; ++column) {
        if (null(row, column)) {
          values.emplace_back();
        } else if (PQftype(result_, column) == kBytesType) {
          values.emplace_back(bytes(row, column));
        } else {
          values.emplace_back(text(row, column));
        }
      }
      all.push_back(std::move(values));
    }
    return all;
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

// One connection of the pool, made when first used and made again when lost.
// Every statement is sent without waiting and its answer waited for on the
// connection's socket until the call's deadline; past it, the statement is
// cancelled (aside, see cancelAside) and the connection dropped, to be made
// again by a later call.
class PostgresStore::Connection final : public SqlConnection {
 public:
  explicit Connection(Reach& reach) : reach_(reach) {}
  ~Connection() override { PQfinish(connection_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ready() const { return ready_ && PQstatus(connection_) == CONNECTION_OK; }

  // Connects, brings the schema up to date on the first connection that
  // reaches the database, and prepares the statements.
  void open() {
    connect();
    {
      std::lock_guard lock(reach_.mutex);
      if (!reach_.migrated) {
        // However large the ranking, its migration is not cut short.
        const Deadline call = std::exchange(deadline_, kNoDeadline);
        try {
          migrate();
        } catch (...) {
          deadline_ = call;
          throw;
        }
        deadline_ = call;
        reach_.migrated = true;
      }
    }
    for (const StatementText& statement : statementTexts()) {
      check(exec([&] { return PQsendPrepare(connection_, statement.name, statement.sql, 0, nullptr); }),
            "a statement cannot be prepared: ");
    }
    ready_ = true;
  }

  // Begins a transaction. A connection found lost only now (the database
  // restarted since it was last used) is made again, once, and the
  // transaction begun on it: nothing was done on the lost one yet.
  void begin(Access access) override {
    const char* sql =
        access == Access::read ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY" : "BEGIN";
    writing_ = access == Access::write;
    const bool fresh = !ready();
    try {
      if (fresh) open();
      command(sql);
    } catch (const StoreError&) {
      // A database that refuses a new connection, a statement refused on a
      // live one, or a call out of time, is not tried again.
      if (fresh || ready() || expired_) throw;
      open();
      command(sql);
    }
  }
  // A commit sent but not answered leaves the entry's fate unknown.
  void commit() override {
    committing_ = true;
    try {
      command("COMMIT");
    } catch (...) {
      committing_ = false;
      throw;
    }
    committing_ = false;
    if (writing_) reach_.watch.wrote();
  }
  // Within the call's deadline; past it, the connection is dropped, which
  // ends its transaction in the database.
  void rollback() noexcept override {
    if (!connection_ || PQstatus(connection_) != CONNECTION_OK ||
        PQtransactionStatus(connection_) == PQTRANS_IDLE) {
      return;
    }
    try {
      command("ROLLBACK");
    } catch (const StoreError&) {
      drop();
    }
  }

  Rows run(Statement statement, const Values& values) override {
    if (!ready()) open();
    const Parameters parameters(values);
    const Result result = exec([&] {
      return PQsendQueryPrepared(connection_, textOf(statement).name, parameters.count(),
                                 parameters.texts.data(), parameters.lengths.data(),
                                 parameters.formats.data(), 0);
    });
    check(result);
    return result.all();
  }

  // A connection found lost only now (the database restarted since it was
  // last used) is made again, once, and the statement run on it.
  Rows read(Statement statement, const Values& values) override {
    const bool fresh = !ready();
    try {
      return run(statement, values);
    } catch (const StoreError&) {
      if (fresh || ready() || expired_) throw;
      return run(statement, values);
    }
  }

  void until(Deadline deadline) override {
    deadline_ = deadline;
    expired_ = false;
  }
  // Whether the call's deadline passed.
  bool expired() const { return expired_; }

  // Runs SQL that is not one of the ranking's statements (the schema's, the
  // checks'), with its values.
  Result query(const char* sql, const Values& values = {}) {
    if (!ready() && !migrating_) open();
    const Parameters parameters(values);
    Result result = exec([&] {
      return PQsendQueryParams(connection_, sql, parameters.count(), nullptr,
                               parameters.texts.data(), parameters.lengths.data(),
                               parameters.formats.data(), 0);
    });
    check(result);
    return result;
  }

 private:
  // Throws the error of a result that is not an answer, with `prefix`
  // before its words. A disk found full is told to the store's watch.
  void check(const Result& result, const std::string& prefix = "") {
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    const std::string words = prefix + wordsOf(connection_);
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    if (state && std::string_view(state) == kDiskFull) reach_.watch.full(words);
    if (PQstatus(connection_) != CONNECTION_OK) {
      ready_ = false;
      if (committing_) throw UnknownOutcome(kCommitUnknown + words);
    }
    throw StoreError(words);
  }
  void command(const char* sql) {
    if (!connection_) throw StoreError("the connection to the database was dropped");
    check(exec([&] { return PQsendQuery(connection_, sql); }));
  }

  // Waits until the connection's socket is ready for `events`: false when
  // the deadline passed first.
  bool await(short events) {
    for (;;) {
      int timeout = -1;
      if (deadline_ != kNoDeadline) {
        timeout = static_cast<int>(
            std::min<std::int64_t>(timeLeft(deadline_).count(), std::numeric_limits<int>::max()));
      }
      pollfd socket{PQsocket(connection_), events, 0};
      const int ready = poll(&socket, 1, timeout);
      if (ready > 0) return true;
      if (ready == 0 && timeout >= 0 && timeLeft(deadline_).count() == 0) return false;
      // Any other failure of the wait is libpq's to find on the socket.
      if (ready < 0 && errno != EINTR) return true;
    }
  }

  // Sends a statement with `send` (one of libpq's PQsend…), and waits for
  // its answers: the first failure among them, or the last.
  template <typename Send>
  Result exec(Send send) {
    if (!connection_ || send() == 0) lost();
    for (;;) {
      const int flushed = PQflush(connection_);
      if (flushed == 0) break;
      if (flushed < 0) lost();
      if (!await(POLLIN | POLLOUT)) expire();
      if (PQconsumeInput(connection_) == 0) lost();
    }
    std::optional<Result> kept;
    for (;;) {
      while (PQisBusy(connection_) != 0) {
        if (!await(POLLIN)) expire();
        if (PQconsumeInput(connection_) == 0) lost();
      }
      pg_result* next = PQgetResult(connection_);
      if (!next) break;
      const bool answered = kept && (PQresultStatus(kept->get()) == PGRES_COMMAND_OK ||
                                     PQresultStatus(kept->get()) == PGRES_TUPLES_OK);
      if (!kept || answered) {
        kept.emplace(next);
      } else {
        PQclear(next);
      }
    }
    if (!kept) lost();
    return std::move(*kept);
  }

  // The connection failed under a statement.
  [[noreturn]] void lost() {
    const std::string words = wordsOf(connection_);
    ready_ = false;
    if (committing_) throw UnknownOutcome(kCommitUnknown + words);
    throw StoreError(words);
  }

  // The deadline passed with a statement unanswered: it is cancelled, and
  // the connection, in a state unknown, dropped.
  [[noreturn]] void expire() {
    reach_.watch.expired();
    expired_ = true;
    cancelAside(connection_);
    drop();
    const std::string words = "the database did not answer within the call's deadline";
    if (committing_) throw UnknownOutcome(kCommitUnknown + words);
    throw StoreError(words + "; the statement was cancelled");
  }

  void drop() {
    PQfinish(connection_);
    connection_ = nullptr;
    ready_ = false;
  }

  // Connects without waiting, then waits on the socket for each step of
  // the connection until the call's deadline.
  void connect() {
    drop();
    // A database that could not be reached is tried again after a pause, not
    // by every request meanwhile (each would wait for its own attempt).
    {
      std::lock_guard lock(reach_.mutex);
      const auto now = std::chrono::steady_clock::now();
      if (!reach_.unreachable.empty() && now - reach_.lastAttempt < kRetryPause) {
        throw Unreachable(reach_.unreachable);
      }
      reach_.lastAttempt = now;
    }
    // Settings of our own first: the address may override them. Keepalives
    // find an idle connection's dead peer in about 25 s, and a send left
    // unacknowledged for 10 s ends the connection.
    const std::pair<const char*, const char*> settings[] = {
        {"connect_timeout", "5"},      {"application_name", "pakupaku-ranking"},
        {"keepalives", "1"},           {"keepalives_idle", "10"},
        {"keepalives_interval", "5"},  {"keepalives_count", "3"},
        {"tcp_user_timeout", "10000"}, {"dbname", reach_.address.c_str()},
    };
    std::vector<const char*> keys;
    std::vector<const char*> values;
    for (const auto& [key, value] : settings) {
      keys.push_back(key);
      values.push_back(value);
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    connection_ = PQconnectStartParams(keys.data(), values.data(), 1);
    PostgresPollingStatusType step = PGRES_POLLING_WRITING;
    while (connection_ && PQstatus(connection_) != CONNECTION_BAD && step != PGRES_POLLING_OK &&
           step != PGRES_POLLING_FAILED) {
      if (!await(step == PGRES_POLLING_READING ? POLLIN : POLLOUT)) {
        reach_.watch.expired();
        expired_ = true;
        unreachable("it did not answer within the call's deadline");
      }
      step = PQconnectPoll(connection_);
    }
    if (!connection_ || PQstatus(connection_) != CONNECTION_OK) unreachable(wordsOf(connection_));
    PQsetnonblocking(connection_, 1);
    {
      std::lock_guard lock(reach_.mutex);
      reach_.unreachable.clear();
    }
    // A commit returns once it is on the database's disk, whatever the
    // database's default; no statement runs longer than the bound.
    const std::string settle =
        "SET synchronous_commit = on; SET client_min_messages = warning; "
        "SET statement_timeout = " +
        std::to_string(reach_.statementTimeout.count());
    command(settle.c_str());
  }

  [[noreturn]] void unreachable(const std::string& why) {
    drop();
    std::lock_guard lock(reach_.mutex);
    reach_.unreachable = "the database cannot be reached: " + why;
    throw Unreachable(reach_.unreachable);
  }

  void migrate();
  void fillKeys();

  Reach& reach_;
  pg_conn* connection_ = nullptr;
  bool ready_ = false;  // connected, with the statements prepared
  bool migrating_ = false;
  bool writing_ = false;     // the transaction begun is a write
  bool committing_ = false;  // a COMMIT is under way
  bool expired_ = false;     // the call's deadline passed
};

void PostgresStore::Connection::migrate() {
  migrating_ = true;
  command("BEGIN");
  try {
    // However large the ranking, its migration is not cut short.
    command("SET LOCAL statement_timeout = 0");
    // A schema of this version needs nothing written, so a database that
    // takes no writes (a standby) is still read.
    const Result made = query("SELECT to_regclass('ranking_schema') IS NOT NULL");
    if (made.text(0, 0) == "t") {
      const Result version(PQexec(connection_, "SELECT version FROM ranking_schema"));
      if (PQresultStatus(version.get()) == PGRES_TUPLES_OK && version.rows() == 1 &&
          version.integer(0, 0) == kPostgresSchemaVersion) {
        command("COMMIT");
        migrating_ = false;
        return;
      }
    }
    command(kSchemaLock);
    command("CREATE TABLE IF NOT EXISTS ranking_schema (version integer NOT NULL)");
    const Result read = query("SELECT version FROM ranking_schema");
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
      const Result aside = query(kSetAside);
      for (int row = 0; row < aside.rows(); ++row) {
        reach_.setAside.push_back(aside.integer(row, 0));
      }
    }
    if (version < 3) command(kVersion3);
    if (version < 4) command(kVersion4);
    if (version < 5) command(kVersion5);
    if (version != kPostgresSchemaVersion) {
      command("DELETE FROM ranking_schema");
      const std::string write =
          "INSERT INTO ranking_schema VALUES (" + std::to_string(kPostgresSchemaVersion) + ")";
      command(write.c_str());
    }
    command("COMMIT");
    migrating_ = false;
  } catch (const StoreError&) {
    migrating_ = false;
    PQclear(PQexec(connection_, "ROLLBACK"));
    throw;
  }
}

// Each entry kept before keys were: a replayed one gets its game's identity
// from its record's replay, a claim its name and score.
void PostgresStore::Connection::fillKeys() {
  std::int64_t after = 0;
  for (;;) {
    const Result rows = query(kUnkeyed, {after});
    if (rows.rows() == 0) return;
    // The batch's keys are written by one statement, as two arrays.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string ids = "{";
    std::string keys = "{";
    for (int row = 0; row < rows.rows(); ++row) {
      const std::string key =
          rows.text(row, 1) == kReplayedWords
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
    ids += '}';
    keys += '}';
    query(kSetKeys, {ids, keys});
    after = rows.integer(rows.rows() - 1, 0);
  }
}

PostgresStore::PostgresStore(const std::string& address, int connections,
                             std::chrono::milliseconds wait,
                             std::chrono::milliseconds statementTimeout) {
  reach_.address = address;
  reach_.statementTimeout = statementTimeout;
  std::vector<std::unique_ptr<SqlConnection>> pool;
  for (int made = 0; made < std::max(connections, 1); ++made) {
    pool.push_back(std::make_unique<Connection>(reach_));
  }
  checker_ = std::make_unique<Connection>(reach_);
  // The first connection is made now, so that a schema this build cannot
  // use is refused at once; a database that does not answer yet (or not in
  // a write's time) is not.
  auto& first = static_cast<Connection&>(*pool.front());
  first.until(std::chrono::steady_clock::now() + kWriteDeadline);
  try {
    first.open();
  } catch (const Unreachable&) {
  } catch (const StoreError&) {
    if (!first.expired()) throw;
  }
  pool_ = std::make_unique<ConnectionPool>(std::move(pool), wait);
}

PostgresStore::~PostgresStore() = default;

ConnectionPool::Lease PostgresStore::borrow(Access, Deadline deadline) {
  return pool_->borrow(deadline);
}

PoolStats PostgresStore::poolStats() const {
  PoolStats stats = pool_->stats();
  stats.expired = reach_.watch.expiredCount();
  return stats;
}

std::vector<std::int64_t> PostgresStore::setAsideWhenOpened() const {
  std::lock_guard lock(reach_.mutex);
  return reach_.setAside;
}

// In a transaction of the kind an entry is added in, rolled back: it writes
// nothing, and the database's own state says whether it takes writes. On a
// connection of its own, within kCheckDeadline.
void PostgresStore::check() {
  std::lock_guard lock(checking_);
  Connection& connection = *checker_;
  connection.until(std::chrono::steady_clock::now() + kCheckDeadline);
  connection.begin(Access::write);
  try {
    connection.query(kCheck);
    const Result state = connection.query(kWritable);
    if (state.text(0, 0) == "t") {
      throw StoreError("the database is a standby, which takes no entries");
    }
    if (state.text(0, 1) == "t") {
      throw StoreError(
          "the database takes no writes: its transactions are read-only "
          "(default_transaction_read_only)");
    }
    try {
      connection.query(kCheckEntries);
      connection.query(kCheckCounts);
      connection.query(kCheckGenerations);
    } catch (const StoreError& error) {
      throw StoreError(std::string("the database refuses entries: ") + error.what());
    }
    // A disk found full by a write stays so (writesFailing) until a write
    // commits, or this check's own write finds room again.
    if (reach_.watch.full()) {
      bool room = true;
      try {
        connection.query(kSpaceTable);
        connection.query(kSpaceWrite);
      } catch (const StoreError&) {
        room = false;
      }
      if (room) reach_.watch.wrote();
    }
    connection.rollback();
  } catch (const StoreError&) {
    connection.rollback();
    throw;
  }
}

std::vector<std::map<std::string, std::string>> PostgresStore::connectionSettings() {
  std::vector<std::map<std::string, std::string>> settings;
  for (const ConnectionPool::Lease& lease : pool_->borrowAll()) {
    auto& connection = static_cast<Connection&>(*lease);
    connection.until(std::chrono::steady_clock::now() + kReadDeadline);
    std::map<std::string, std::string>& each = settings.emplace_back();
    for (const char* name : {"synchronous_commit", "fsync", "statement_timeout"}) {
      each[name] = connection.query("SELECT current_setting($1)", {std::string(name)}).text(0, 0);
    }
  }
  return settings;
}

}  // namespace pakupaku::ranking
