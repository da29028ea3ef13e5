// The statements the stores really run, asked of each database: their plans
// read entries and counts from an index on a ranking of 10,000 entries; a
// rank deep down a board of different scores costs SQLite about as much on a
// board twenty times larger; the connections a store keeps report the settings that make a commit
// durable; and on PostgreSQL a statement held up past its bound is cancelled (were it not, the test
// would wait on the lock until ctest ends it).
#include "ranking/sql_store.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/testing/test_directory.h"
#include "ranking/postgres_store.h"
#include "ranking/sqlite_store.h"
#include "store_places.h"

namespace pakupaku::ranking {
namespace {

constexpr int kEntries = 10'000;

// The index each listing must walk, by the statement that lists.
const std::map<Statement, std::string> kIndexOf = {
    {Statement::boardAfter, "entries_by_rank"},  {Statement::boardBefore, "entries_by_rank"},
    {Statement::monthAfter, "entries_by_month"}, {Statement::monthBefore, "entries_by_month"},
    {Statement::bestOfName, "entries_by_name"},
};

// An SQLite ranking of 10,000 entries over twelve months, both boards and
// 500 names, written as the store's own triggers count them.
class SqlitePlans : public testing::Test {
 protected:
  void SetUp() override {
    { SqliteStore made(path_); }
    ASSERT_EQ(sqlite3_open(path_.c_str(), &database_), SQLITE_OK);
    const std::string fill =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kEntries) +
        ") INSERT INTO entries (name, score, year, month, week, password, proof, board, "
        "game_key, entered, entered_month, record, game_digest) SELECT 'player ' || (i % 500), "
        "(i * 7919) % 100000, 1, 5, 3, 'PPPPPPPP', CASE WHEN i % 10 = 0 THEN 'password only' "
        "ELSE 'replayed' END, CASE WHEN i % 10 = 0 THEN 'claims' ELSE 'proved' END, "
        "CAST(i AS BLOB), 1796094000, 202601 + i % 12, NULL, randomblob(32) FROM n";
    ASSERT_EQ(sqlite3_exec(database_, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(database_);
  }
  void TearDown() override { sqlite3_close(database_); }

  std::string plan(const char* sql) {
    const std::string explain = std::string("EXPLAIN QUERY PLAN ") + sql;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(database_, explain.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(database_);
    std::string plan;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      plan += reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
      plan += "; ";
    }
    sqlite3_finalize(statement);
    return plan;
  }

  support::TestDirectory directory_;
  std::string path_ = (directory_.path() / "ranking.db").string();
  sqlite3* database_ = nullptr;
};

TEST_F(SqlitePlans, EveryStatementReadsItsTablesFromAnIndex) {
  for (const StatementText& text : statementTexts()) {
    const std::string found = plan(text.sql);
    for (const char* table : {"entries", "score_counts", "score_buckets", "barred"}) {
      EXPECT_EQ(found.find(std::string("SCAN ") + table + ";"), std::string::npos)
          << text.name << ": " << found;
    }
    // Rows read from an index are read in the index's order, not sorted
    // after: the sort would read the whole range.
    for (std::size_t at = found.find("SEARCH entries"); at != std::string::npos;
         at = found.find("SEARCH entries", at + 1)) {
      EXPECT_FALSE(found.compare(found.find("; ", at), 18, "; USE TEMP B-TREE ") == 0)
          << text.name << ": " << found;
    }
    if (kIndexOf.contains(text.statement)) {
      EXPECT_NE(found.find("INDEX " + kIndexOf.at(text.statement) + " (board=?"), std::string::npos)
          << text.name << ": " << found;
    }
  }
}

// The work SQLite does (the steps of its machine) for a claim's rank and a
// page deep down the claims' board, on boards of 1,000 and 20,000 claims
// whose scores are all different and spread over the whole range: the
// larger board may cost a little more (more buckets are filled), never in
// proportion to the claims above (20 times as many).
TEST(SqliteRankWork, ADeepRankCostsAboutAsMuchOnABoardTwentyTimesLarger) {
  const auto steps = [](int claims) {
    support::TestDirectory directory;
    const std::string path = (directory.path() / "ranking.db").string();
    { SqliteStore made(path); }
    sqlite3* database = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    // i * 2654435761 (odd) takes each i below 2^32 to a score of its own.
    const std::string fill =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(claims) +
        ") INSERT INTO entries (name, score, year, month, week, password, proof, board, "
        "game_key, entered, entered_month, record, game_digest) SELECT 'player ' || i, "
        "(i * 2654435761) % 4294967296 - 2147483648, 0, 0, 0, 'PPPPPPPP', 'password only', "
        "'claims', CAST(i AS BLOB), 1796094000, 202612, NULL, randomblob(32) FROM n";
    EXPECT_EQ(sqlite3_exec(database, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(database);
    // The lowest claim, and the one a tenth of the board above it.
    std::vector<std::pair<std::int64_t, std::int64_t>> low;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "SELECT id, score FROM entries ORDER BY score LIMIT $1", -1,
                       &statement, nullptr);
    sqlite3_bind_int(statement, 1, claims / 10);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      low.emplace_back(sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1));
    }
    sqlite3_finalize(statement);
    // Runs one of the store's statements with its values ($1, $2, …); its
    // steps.
    const auto run = [&](Statement which, const std::vector<Value>& values) {
      sqlite3_stmt* prepared = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(database, textOf(which).sql, -1, &prepared, nullptr), SQLITE_OK)
          << sqlite3_errmsg(database);
      for (std::size_t at = 0; at < values.size(); ++at) {
        const int place =
            sqlite3_bind_parameter_index(prepared, ("$" + std::to_string(at + 1)).c_str());
        if (place == 0) continue;
        if (const auto* whole = std::get_if<std::int64_t>(&values[at])) {
          sqlite3_bind_int64(prepared, place, *whole);
        } else {
          const std::string& text = std::get<std::string>(values[at]);
          sqlite3_bind_text(prepared, place, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT);
        }
      }
      int rows = 0;
      while (sqlite3_step(prepared) == SQLITE_ROW) ++rows;
      EXPECT_GT(rows, 0) << textOf(which).name;
      const int taken = sqlite3_stmt_status(prepared, SQLITE_STMTSTATUS_VM_STEP, 0);
      sqlite3_finalize(prepared);
      return taken;
    };
    const std::pair<std::int64_t, std::int64_t> lowest = low.front();
    const std::pair<std::int64_t, std::int64_t> deep = low.back();
    const std::pair<int, int> found{
        run(Statement::find, {lowest.first}),
        run(Statement::boardAfter, {std::int64_t{-2147483648}, std::int64_t{50}, deep.second,
                                    deep.first, std::int64_t{0}, std::string("claims")})};
    sqlite3_close(database);
    return found;
  };
  const auto [smallFind, smallPage] = steps(1'000);
  const auto [largeFind, largePage] = steps(20'000);
  std::printf("a rank: %d steps, then %d; a page: %d steps, then %d\n", smallFind, largeFind,
              smallPage, largePage);
  EXPECT_LT(largeFind, 3 * smallFind) << smallFind << " steps, then " << largeFind;
  EXPECT_LT(largePage, 3 * smallPage) << smallPage << " steps, then " << largePage;
}

TEST(SqliteSettings, EveryConnectionOfTheStoreKeepsAWriteAheadLogSyncedAtEachCommit) {
  support::TestDirectory directory;
  const std::string path = (directory.path() / "ranking.db").string();
  // A file another program left in rollback-journal mode is put back.
  {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    sqlite3_exec(database, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    sqlite3_close(database);
  }
  SqliteStore store(path, 3);
  const auto settings = store.connectionSettings();
  ASSERT_EQ(settings.size(), 4u);  // the writer and three readers
  for (const auto& each : settings) {
    EXPECT_EQ(each.at("journal_mode"), "wal");
    EXPECT_EQ(each.at("synchronous"), "2");  // FULL
  }
}

// A connection of the tests' own to a PostgreSQL database, closed when it
// goes.
class Client {
 public:
  explicit Client(const std::string& address) : connection_(PQconnectdb(address.c_str())) {}
  ~Client() { PQfinish(connection_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  bool connected() const { return PQstatus(connection_) == CONNECTION_OK; }
  // The answer's rows, one per line, or the error's words.
  std::string run(const std::string& sql) {
    PGresult* result = PQexec(connection_, sql.c_str());
    std::string text;
    if (PQresultStatus(result) == PGRES_TUPLES_OK) {
      for (int row = 0; row < PQntuples(result); ++row) {
        text += PQgetvalue(result, row, 0);
        text += '\n';
      }
    } else if (PQresultStatus(result) != PGRES_COMMAND_OK) {
      text = std::string("error: ") + PQerrorMessage(connection_);
    }
    PQclear(result);
    return text;
  }

 private:
  PGconn* connection_;
};

class PostgresStatements : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    place_ = support::kPostgresStore.make(directory_.path().string(), why);
    if (!place_) GTEST_SKIP() << why;
  }

  support::TestDirectory directory_;
  std::unique_ptr<support::StorePlace> place_;
};

TEST_F(PostgresStatements, EveryStatementReadsItsTablesFromAnIndex) {
  { PostgresStore made(place_->address()); }
  Client client(place_->address());
  ASSERT_TRUE(client.connected());
  ASSERT_EQ(client.run("INSERT INTO entries (name, score, year, month, week, password, proof, "
                       "board, game_key, entered, entered_month, record, game_digest) SELECT "
                       "'player ' || (i % 500), (i * 7919) % 100000, 1, 5, 3, 'PPPPPPPP', CASE "
                       "WHEN i % 10 = 0 THEN 'password only' ELSE 'replayed' END, CASE WHEN i % "
                       "10 = 0 THEN 'claims' ELSE 'proved' END, int4send(i), 1796094000, 202601 "
                       "+ i % 12, NULL, sha256(int4send(i)) FROM generate_series(1, " +
                       std::to_string(kEntries) + ") AS i"),
            "");
  // A bar for one entry in ten (the planner rightly reads an empty table
  // whole).
  ASSERT_EQ(client.run("INSERT INTO barred SELECT board, game_digest, id, name, score, 1 FROM "
                       "entries WHERE id % 10 = 1"),
            "");
  ASSERT_EQ(client.run("ANALYZE"), "");
  // Each statement with values of the kind the store gives it.
  const std::map<Statement, std::string> values = {
      {Statement::boardAfter, "(0, 51, 2147483647, 0, 0, 'proved')"},
      {Statement::boardBefore, "(0, 51, 50000, 5000, 0, 'proved')"},
      {Statement::monthAfter, "(0, 51, 50000, 5000, 202605, 'proved')"},
      {Statement::monthBefore, "(0, 51, 50000, 5000, 202605, 'proved')"},
      {Statement::find, "(5000)"},
      {Statement::bestOfName, "('player 7')"},
      {Statement::insert,
       "('n', 1, 1, 1, 1, 'p', 'replayed', 1, 202601, NULL, 'proved', '\\x00', '\\x00', "
       "'\\x00')"},
      {Statement::idOfKey, "('proved', '\\x00')"},
      {Statement::barredAs, "('proved', '\\x00')"},
      {Statement::remove, "(5000)"},
      {Statement::bar, "(5000, 1)"},
      {Statement::liftBar, "(5000)"},
      {Statement::entryWithRecord, "('\\x00', '\\x00')"},
      {Statement::generations, ""},
      {Statement::holdGeneration, "('proved')"},
      {Statement::bumpGeneration, "('proved')"},
  };
  for (const StatementText& text : statementTexts()) {
    ASSERT_EQ(client.run(std::string("PREPARE planned AS ") + text.sql), "") << text.name;
    const std::string plan = client.run("EXPLAIN EXECUTE planned" + values.at(text.statement));
    ASSERT_EQ(client.run("DEALLOCATE planned"), "");
    for (const char* table : {"entries", "score_counts", "score_buckets", "barred"}) {
      EXPECT_EQ(plan.find(std::string("Seq Scan on ") + table + " "), std::string::npos)
          << text.name << ":\n"
          << plan;
    }
    if (kIndexOf.contains(text.statement)) {
      EXPECT_NE(plan.find(" using " + kIndexOf.at(text.statement) + " on entries"),
                std::string::npos)
          << text.name << ":\n"
          << plan;
    }
  }
}

TEST_F(PostgresStatements, EveryConnectionCommitsSyncedWhateverTheDatabasesDefault) {
  ASSERT_EQ(place_->sql("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET synchronous_commit "
                        "= off', current_database()); END $$"),
            "");
  PostgresStore store(place_->address(), 3);
  const auto settings = store.connectionSettings();
  ASSERT_EQ(settings.size(), 3u);
  for (const auto& each : settings) {
    EXPECT_EQ(each.at("synchronous_commit"), "on");
    EXPECT_EQ(each.at("statement_timeout"), "10s");
  }
}

TEST_F(PostgresStatements, AStatementHeldUpPastItsBoundIsCancelledAndTheNextAnswers) {
  using namespace std::chrono_literals;
  PostgresStore store(place_->address(), 1, kConnectionWait, 300ms);
  Client holder(place_->address());
  ASSERT_TRUE(holder.connected());
  // Another session holds the entries' table, as a stuck transaction would.
  ASSERT_EQ(holder.run("BEGIN"), "");
  ASSERT_EQ(holder.run("LOCK TABLE entries IN ACCESS EXCLUSIVE MODE"), "");
  Slice slice;
  try {
    store.list(slice);
    ADD_FAILURE() << "the listing waited for the lock and answered";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("statement timeout"), std::string::npos)
        << error.what();
  }
  ASSERT_EQ(holder.run("ROLLBACK"), "");
  EXPECT_TRUE(store.list(slice).empty());
}

}  // namespace
}  // namespace pakupaku::ranking
