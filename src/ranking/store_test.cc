// What every store must do, as one suite run against each store: the order
// and ranks of the boards, keyset pages in both directions, this month's
// board, one entry per record, the search by name, removal, and the entries
// still there when the store is opened again. The SQLite store's own cases
// (its schema's version) follow.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "platform/testing/test_directory.h"
#include "ranking/open_store.h"
#include "ranking/postgres_store.h"
#include "ranking/sqlite_store.h"
#include "store_places.h"

namespace pakupaku::ranking {
namespace {

// 2026-12-01 03:00 UTC, and a moment of the month before.
constexpr std::int64_t kNow = 1'796'094'000;
constexpr std::int64_t kLastMonth = kNow - 20 * 86'400;

using support::StoreKind;
using support::StorePlace;

class StoreContract : public testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    std::string why;
    place_ = GetParam().make(directory_.path().string(), why);
    if (!place_) GTEST_SKIP() << why;
    store_ = openStore(place_->address());
  }

  Entry add(const std::string& name, std::int32_t score, std::int64_t now = kNow,
            const std::string& record = {}) {
    NewEntry entry;
    entry.name = name;
    entry.score = score;
    entry.password = "PPPPPPPP";
    if (!record.empty()) {
      entry.proof = Proof::replayed;
      entry.record = record;
      entry.year = 1, entry.month = 5, entry.week = 3;
    }
    return store_->add(entry, now).entry;
  }

  // "name:rank" of each entry of a listing.
  static std::vector<std::string> ranked(const std::vector<Entry>& entries) {
    std::vector<std::string> shown;
    for (const Entry& entry : entries)
      shown.push_back(entry.name + ":" + std::to_string(entry.rank));
    return shown;
  }

  support::TestDirectory directory_;
  std::unique_ptr<StorePlace> place_;
  std::unique_ptr<Store> store_;
};

using Names = std::vector<std::string>;

TEST_P(StoreContract, HigherScoresRankFirstAndEqualScoresTieWithTheEarlierFirst) {
  add("a", 10);
  add("b", 30);
  add("c", 10);
  add("d", 20);
  add("e", 30);
  Slice slice;
  slice.now = kNow;
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"b:1", "e:1", "d:3", "a:4", "c:4"}));
}

TEST_P(StoreContract, PagesGoOnAfterAndBackBeforeAPlaceAcrossTies) {
  // Scores 5, 5, 5, 4, 4, 3: pages of two.
  for (auto [name, score] : {std::pair{"a", 5}, {"b", 5}, {"c", 5}, {"d", 4}, {"e", 4}, {"f", 3}}) {
    add(name, score);
  }
  Slice slice;
  slice.now = kNow;
  slice.count = 2;
  const std::vector<Entry> first = store_->list(slice);
  EXPECT_EQ(ranked(first), (Names{"a:1", "b:1"}));
  slice.after = Cursor{first.back().score, first.back().id};
  const std::vector<Entry> second = store_->list(slice);
  EXPECT_EQ(ranked(second), (Names{"c:1", "d:4"}));
  slice.after = Cursor{second.back().score, second.back().id};
  const std::vector<Entry> third = store_->list(slice);
  EXPECT_EQ(ranked(third), (Names{"e:4", "f:6"}));
  slice.after = Cursor{third.back().score, third.back().id};
  EXPECT_TRUE(store_->list(slice).empty());

  slice.after.reset();
  slice.before = Cursor{third.front().score, third.front().id};
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"c:1", "d:4"}));
  slice.before = Cursor{second.front().score, second.front().id};
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"a:1", "b:1"}));
}

TEST_P(StoreContract, TheLowestScoreLeavesOutWhatIsBelowIt) {
  add("a", 999);
  add("b", 1000);
  add("c", 2500);
  Slice slice;
  slice.now = kNow;
  slice.lowestScore = 1000;
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"c:1", "b:2"}));
}

TEST_P(StoreContract, ThisMonthsBoardHoldsOnlyThisMonthsEntriesRankedAmongThemselves) {
  add("old", 50, kLastMonth);
  add("new", 20, kNow);
  add("newer", 30, kNow + 60);
  Slice slice;
  slice.now = kNow;
  slice.board = Board::thisMonth;
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"newer:1", "new:2"}));
  slice.board = Board::allTime;
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"old:1", "newer:2", "new:3"}));
}

TEST_P(StoreContract, TheSameRecordMakesOneEntryAndTheSecondAddNamesTheFirst) {
  const Entry first = add("a", 13, kNow, "the same bytes");
  NewEntry again;
  again.name = "b";
  again.score = 13;
  again.proof = Proof::replayed;
  again.record = "the same bytes";
  const Added second = store_->add(again, kNow + 1);
  EXPECT_TRUE(second.existing);
  EXPECT_EQ(second.entry.id, first.id);
  EXPECT_EQ(second.entry.name, "a");
  Slice slice;
  slice.now = kNow;
  EXPECT_EQ(store_->list(slice).size(), 1u);
  // Entries without a record never count as the same.
  add("c", 13);
  add("c", 13);
  EXPECT_EQ(store_->list(slice).size(), 3u);
}

TEST_P(StoreContract, AnEntryIsFoundWithItsRecordDateProofAndRank) {
  add("a", 20);
  const Entry added = add("b", 13, kNow, std::string("rec\0ord", 7));
  const std::optional<Entry> found = store_->find(added.id);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "b");
  EXPECT_EQ(found->record, std::string("rec\0ord", 7));
  EXPECT_EQ(found->proof, Proof::replayed);
  EXPECT_EQ(found->year, 1);
  EXPECT_EQ(found->month, 5);
  EXPECT_EQ(found->week, 3);
  EXPECT_EQ(found->entered, kNow);
  EXPECT_EQ(found->rank, 2);
  EXPECT_FALSE(store_->find(added.id + 100));
}

TEST_P(StoreContract, ANameIsFoundAtItsBestEntryAmongItsNeighbours) {
  for (int score = 10; score >= 1; --score) add("n" + std::to_string(score), score);
  add("me", 4);
  add("me", 7);
  add("me", 7);
  // The best of "me" is its first 7, after n7.
  EXPECT_EQ(ranked(store_->aroundName("me", 2)), (Names{"n8:3", "n7:4", "me:4", "me:4", "n6:7"}));
  EXPECT_TRUE(store_->aroundName("nobody", 2).empty());
  EXPECT_EQ(ranked(store_->aroundName("n10", 1)), (Names{"n10:1", "n9:2"}));
}

TEST_P(StoreContract, RemovedEntriesLeaveTheBoardsAndTheirNumbersAreNotReused) {
  const Entry a = add("a", 5);
  const Entry b = add("b", 6);
  EXPECT_TRUE(store_->remove(b.id));
  EXPECT_FALSE(store_->remove(b.id));
  EXPECT_FALSE(store_->find(b.id));
  const Entry c = add("c", 7);
  EXPECT_GT(c.id, b.id);
  Slice slice;
  slice.now = kNow;
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"c:1", "a:2"}));
  EXPECT_EQ(a.rank, 1);
}

TEST_P(StoreContract, EntriesAreThereWhenTheStoreIsOpenedAgain) {
  add("a", 5);
  add("b", 6, kNow, "record");
  store_.reset();
  store_ = openStore(place_->address());
  Slice slice;
  slice.now = kNow;
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"b:1", "a:2"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract,
                         testing::Values(support::kSqliteStore, support::kPostgresStore),
                         [](const testing::TestParamInfo<StoreKind>& kind) {
                           return std::string(kind.param.name);
                         });

// The SQLite store's file: its schema's version, and what it refuses.
class SqliteFile : public testing::Test {
 protected:
  void execute(const char* sql) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &database), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);
  }
  std::int64_t pragma(const char* sql) {
    sqlite3* database = nullptr;
    sqlite3_open(path_.c_str(), &database);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, sql, -1, &statement, nullptr);
    sqlite3_step(statement);
    const std::int64_t value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return value;
  }
  std::string refusal() {
    try {
      SqliteStore store(path_);
    } catch (const StoreError& error) {
      return error.what();
    }
    return "opened";
  }

  support::TestDirectory directory_;
  std::string path_ = (directory_.path() / "ranking.db").string();
};

TEST_F(SqliteFile, ANewFileHasTheCurrentSchemaInWriteAheadMode) {
  { SqliteStore store(path_); }
  EXPECT_EQ(pragma("PRAGMA user_version"), kSchemaVersion);
  sqlite3* database = nullptr;
  sqlite3_open(path_.c_str(), &database);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(database, "PRAGMA journal_mode", -1, &statement, nullptr);
  sqlite3_step(statement);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
  sqlite3_finalize(statement);
  sqlite3_close(database);
}

TEST_F(SqliteFile, AFileOfALaterVersionOrOfAnotherProgramIsRefusedAndLeftAlone) {
  execute("PRAGMA user_version = 99");
  EXPECT_NE(refusal().find("later version"), std::string::npos) << refusal();
  EXPECT_EQ(pragma("PRAGMA user_version"), 99);

  std::filesystem::remove(path_);
  execute("CREATE TABLE notes (text TEXT)");
  EXPECT_NE(refusal().find("not a ranking"), std::string::npos) << refusal();
  EXPECT_EQ(pragma("SELECT count(*) FROM sqlite_schema WHERE name = 'entries'"), 0);
}

TEST_F(SqliteFile, AFileOfTheFirstVersionIsBroughtToTheCurrentOneWithItsEntries) {
  // The first version's schema, and three entries in it: two of December
  // 2026, one of November.
  execute(
      "CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
      "  score INTEGER NOT NULL, year INTEGER NOT NULL, month INTEGER NOT NULL,"
      "  week INTEGER NOT NULL, password TEXT NOT NULL,"
      "  proof TEXT NOT NULL CHECK (proof IN ('replayed', 'password only')),"
      "  entered INTEGER NOT NULL, entered_month INTEGER NOT NULL, record BLOB UNIQUE);"
      "CREATE INDEX entries_by_rank ON entries (score DESC, id);"
      "CREATE INDEX entries_by_month ON entries (entered_month, score DESC, id);"
      "CREATE INDEX entries_by_name ON entries (name, score DESC, id);"
      "INSERT INTO entries VALUES (1, 'old', 50, 0, 0, 0, 'P', 'password only', 1794367000,"
      "  202611, NULL);"
      "INSERT INTO entries VALUES (2, 'a', 20, 0, 0, 0, 'P', 'password only', 1796094000,"
      "  202612, NULL);"
      "INSERT INTO entries VALUES (3, 'b', 20, 0, 0, 0, 'P', 'password only', 1796094100,"
      "  202612, NULL);"
      "PRAGMA user_version = 1;");
  SqliteStore store(path_);
  EXPECT_EQ(pragma("PRAGMA user_version"), kSchemaVersion);
  Slice slice;
  slice.now = 1'796'094'000;
  auto ranks = [&] {
    std::string shown;
    for (const Entry& entry : store.list(slice)) {
      shown += entry.name + ":" + std::to_string(entry.rank) + " ";
    }
    return shown;
  };
  EXPECT_EQ(ranks(), "old:1 a:2 b:2 ");
  slice.board = Board::thisMonth;
  EXPECT_EQ(ranks(), "a:1 b:1 ");
  // The entries added and removed after the migration count as well.
  NewEntry entry;
  entry.name = "c";
  entry.score = 30;
  store.add(entry, slice.now);
  EXPECT_EQ(ranks(), "c:1 a:2 b:2 ");
  EXPECT_TRUE(store.remove(1));
  slice.board = Board::allTime;
  EXPECT_EQ(ranks(), "c:1 a:2 b:2 ");
}

TEST_F(SqliteFile, AFileThatIsNoDatabaseIsRefused) {
  { std::ofstream(path_) << "not a database, only some words that are long enough to be read"; }
  EXPECT_NE(refusal(), "opened");
}

TEST_F(SqliteFile, ThePagesAreReadFromAnIndexNotAScan) {
  { SqliteStore store(path_); }
  sqlite3* database = nullptr;
  sqlite3_open(path_.c_str(), &database);
  for (const char* query :
       {"EXPLAIN QUERY PLAN SELECT id FROM entries WHERE score >= 0 ORDER BY score DESC, id "
        "LIMIT 51",
        "EXPLAIN QUERY PLAN SELECT id FROM entries WHERE score < 5 AND score >= 0 ORDER BY "
        "score DESC, id LIMIT 51",
        "EXPLAIN QUERY PLAN SELECT id FROM entries WHERE entered_month = 202612 AND score >= 0 "
        "ORDER BY score DESC, id LIMIT 51",
        "EXPLAIN QUERY PLAN SELECT sum(entries) FROM score_counts WHERE board_month = 0 AND "
        "score > 5"}) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(database, query, -1, &statement, nullptr), SQLITE_OK);
    std::string plan;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      plan += reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
      plan += "; ";
    }
    sqlite3_finalize(statement);
    EXPECT_NE(plan.find("USING"), std::string::npos) << query << ": " << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << query << ": " << plan;
  }
  sqlite3_close(database);
}

// A PostgreSQL database of the tests' shared cluster, made for one test.
class PostgresDatabase : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    place_ = support::kPostgresStore.make(directory_.path().string(), why);
    if (!place_) GTEST_SKIP() << why;
  }

  // What opening the store says: "opened", or why it refused.
  std::string refusal() {
    try {
      PostgresStore store(place_->address());
      return "opened";
    } catch (const StoreError& error) {
      return error.what();
    }
  }

  support::TestDirectory directory_;
  std::unique_ptr<StorePlace> place_;
};

TEST_F(PostgresDatabase, ServersStartingAtOnceOnAnEmptyDatabaseMakeItsSchemaOnce) {
  constexpr int kServers = 6;
  std::vector<std::string> opened(kServers);
  std::vector<std::thread> servers;
  for (int at = 0; at < kServers; ++at) {
    servers.emplace_back([&, at] { opened[static_cast<std::size_t>(at)] = refusal(); });
  }
  for (std::thread& server : servers) server.join();
  EXPECT_EQ(opened, std::vector<std::string>(kServers, "opened"));
  // One version row, of this build's version.
  EXPECT_EQ(place_->sql("DO $$ BEGIN IF (SELECT array_agg(version) FROM ranking_schema) <> "
                        "ARRAY[" +
                        std::to_string(kPostgresSchemaVersion) +
                        "] THEN RAISE 'not one version row'; END IF; END $$"),
            "");
}

TEST_F(PostgresDatabase, ADatabaseOfALaterVersionIsRefusedAndLeftAlone) {
  EXPECT_EQ(refusal(), "opened");
  EXPECT_EQ(place_->sql("UPDATE ranking_schema SET version = version + 1"), "");
  EXPECT_EQ(refusal(), "the ranking was written by a later version (schema " +
                           std::to_string(kPostgresSchemaVersion + 1) + "; this one knows up to " +
                           std::to_string(kPostgresSchemaVersion) + ")");
  EXPECT_EQ(place_->sql("UPDATE ranking_schema SET version = version - 1"), "");
  EXPECT_EQ(refusal(), "opened");
}

TEST(StoreAddress, APostgresqlAddressNamesADatabaseAndAnythingElseAFile) {
  for (const char* address : {"postgresql://host/db", "postgres://u@h:5432/db"}) {
    EXPECT_TRUE(isPostgresAddress(address)) << address;
  }
  for (const char* file : {"ranking.db", "postgresql:/x", "./postgresql://x", "/var/postgres"}) {
    EXPECT_FALSE(isPostgresAddress(file)) << file;
  }
}

}  // namespace
}  // namespace pakupaku::ranking
