// The server's health and start-up, over HTTP: /healthz answers 503, and
// the log says why, when the store reads but cannot take entries (an SQLite file the
// server may only read, or one deleted while it runs; a PostgreSQL database
// whose transactions are read-only), while the pages still answer; it says
// 503 from the moment an entry finds no room until one is kept again; it
// answers at once while another process holds SQLite's writer; and a
// server started while its PostgreSQL database is down starts, answers 503,
// and serves once the database is back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <thread>

#include "game/verify.h"
#include "platform/testing/test_directory.h"
#include "ranking/deadline.h"
#include "ranking/health.h"
#include "own_cluster.h"
#include "ranking_server.h"
#include "store_places.h"
#include "support.h"

namespace pakupaku::support {
namespace {

using nlohmann::json;

struct Answer {
  int status = -1;
  std::string body;
};

Answer get(const RankingServer& server, const std::string& path) {
  const httplib::Result result = server.client().Get(path);
  if (!result) return {-1, httplib::to_string(result.error())};
  return {result->status, result->body};
}

Answer enter(const RankingServer& server, const std::string& name, std::int32_t score) {
  const httplib::Result result = server.client().Post(
      "/~hakoniwa/entries",
      json{{"name", name}, {"score", score}, {"password", passwordOf(score)}}.dump(),
      "application/json");
  if (!result) return {-1, httplib::to_string(result.error())};
  return {result->status, result->body};
}

// Asks for /healthz until it answers `status`, for a few seconds at most.
Answer healthOnceIt(const RankingServer& server, int status) {
  Answer health;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  do {
    health = get(server, "/healthz");
    if (health.status == status) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  return health;
}

// A file no process of this user may write while it lives: its write
// permissions taken away, or, for root, whom they do not hold back, the file
// marked immutable. Undone at its end. `why` says when it cannot be done.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(std::filesystem::path path) : path_(std::move(path)) {
    if (geteuid() != 0) {
      std::filesystem::permissions(path_,
                                   std::filesystem::perms::owner_write |
                                       std::filesystem::perms::group_write |
                                       std::filesystem::perms::others_write,
                                   std::filesystem::perm_options::remove);
      made_ = true;
      return;
    }
    const int file = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (file >= 0 && ioctl(file, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      made_ = ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (file >= 0) close(file);
    if (!made_) why = "the temporary folder's file system cannot mark a file immutable";
  }
  ~ReadOnlyFile() {
    if (!made_) return;
    if (geteuid() != 0) {
      std::filesystem::permissions(path_, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
      return;
    }
    const int file = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (file >= 0 && ioctl(file, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(file, FS_IOC_SETFLAGS, &flags);
    }
    if (file >= 0) close(file);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool made() const { return made_; }
  std::string why;

 private:
  std::filesystem::path path_;
  bool made_ = false;
};

TEST(RankingHealth, AnSqliteFileTheServerMayOnlyReadIsServedAndItsHealthIs503) {
  TestDirectory directory;
  const std::string database = (directory.path() / "ranking.db").string();
  {
    RankingServer server(database);
    ASSERT_EQ(enter(server, "kept", 20).status, 201);
  }
  ReadOnlyFile readOnly(database);
  if (!readOnly.made()) GTEST_SKIP() << readOnly.why;
  RankingServer server(database);
  const Answer health = get(server, "/healthz");
  EXPECT_EQ(health.status, 503);
  EXPECT_EQ(health.body, "the ranking cannot take entries just now\n");
  EXPECT_NE(server.log().find("read-only"), std::string::npos) << server.log();
  const Answer board = get(server, "/~hakoniwa/claims.htm");
  EXPECT_EQ(board.status, 200);
  EXPECT_NE(board.body.find("<td>kept</td>"), std::string::npos);
  EXPECT_EQ(get(server, "/~hakoniwa/entries.json").status, 200);
  EXPECT_EQ(enter(server, "refused", 30).status, 503);
}

TEST(RankingHealth, AnSqliteFileDeletedWhileServedTakesNoMoreEntries) {
  TestDirectory directory;
  const std::filesystem::path database = directory.path() / "ranking.db";
  RankingServer server(database.string());
  ASSERT_EQ(enter(server, "kept", 20).status, 201);
  ASSERT_EQ(get(server, "/healthz").status, 200);
  std::filesystem::remove(database);
  const Answer health = healthOnceIt(server, 503);
  EXPECT_EQ(health.status, 503);
  EXPECT_EQ(health.body, "the ranking cannot take entries just now\n");
  EXPECT_NE(server.log().find("moved or deleted"), std::string::npos) << server.log();
  // Taken, it would be lost when the server stops.
  const Answer lost = enter(server, "lost", 30);
  EXPECT_EQ(lost.status, 503);
  EXPECT_NE(lost.body.find("cannot take entries just now"), std::string::npos) << lost.body;
}

// Files may not grow beyond 96 KiB, as on a full disk: once an entry finds
// no room, /healthz says 503 at once and goes on saying it (the file system
// itself has room, so only a write that commits says the room is back), and
// the log says why. Once the write-ahead log is copied into the file by
// another process (which may write), entries are taken again, and /healthz
// says 200.
TEST(RankingHealth, AnSqliteFileThatFindsNoRoomIs503UntilAWriteCommits) {
  TestDirectory directory;
  const std::string database = (directory.path() / "ranking.db").string();
  // Files may not grow beyond 96 KiB (a new ranking's schema takes 68).
  RankingServer server(database, {"--per-minute", "1000000"}, 96 * 1024);
  ASSERT_EQ(get(server, "/healthz").status, 200);
  Answer refused;
  for (int at = 0; at < 2000 && refused.status != 503; ++at) {
    refused = enter(server, "f" + std::to_string(at), 10);
    ASSERT_TRUE(refused.status == 201 || refused.status == 503) << refused.body;
  }
  ASSERT_EQ(refused.status, 503);
  const Answer health = get(server, "/healthz");
  EXPECT_EQ(health.status, 503);
  EXPECT_EQ(health.body, "the ranking cannot take entries just now\n");
  // Probes come and go, and the answer stands.
  std::this_thread::sleep_for(ranking::kProbeInterval * 2);
  EXPECT_EQ(get(server, "/healthz").status, 503);
  EXPECT_NE(server.log().find("no room"), std::string::npos) << server.log();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &other), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(other);
  sqlite3_close(other);
  EXPECT_EQ(enter(server, "roomAgain", 10).status, 201);
  EXPECT_EQ(get(server, "/healthz").status, 200);
}

// Another process holds the file's write lock: /healthz, which never takes
// it, answers at once and says 200 (the store can take entries once the lock
// is let go), while an entry waits for it no longer than its deadline.
TEST(RankingHealth, AnSqliteFileWhoseWriterIsHeldAnswersHealthAtOnce) {
  using Clock = std::chrono::steady_clock;
  TestDirectory directory;
  const std::string database = (directory.path() / "ranking.db").string();
  RankingServer server(database);
  ASSERT_EQ(enter(server, "kept", 20).status, 201);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Sanitizers slow the server down.
  const auto slack = std::chrono::milliseconds(kServerKeepsFreedMemory ? 3000 : 1000);
  std::thread entering([&] {
    const auto asked = Clock::now();
    const Answer refused = enter(server, "waiting", 30);
    const auto took = Clock::now() - asked;
    EXPECT_EQ(refused.status, 503) << refused.body;
    EXPECT_LE(took, ranking::kWriteDeadline + slack);
    EXPECT_GE(took, ranking::kWriteDeadline - std::chrono::milliseconds(100));
  });
  for (int at = 0; at < 5; ++at) {
    const auto asked = Clock::now();
    EXPECT_EQ(get(server, "/healthz").status, 200);
    EXPECT_LE(Clock::now() - asked, slack);
    std::this_thread::sleep_for(ranking::kProbeInterval / 2);
  }
  entering.join();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(enter(server, "taken", 30).status, 201);
}

TEST(RankingHealth, APostgresqlDatabaseOfReadOnlyTransactionsIsReadAndItsHealthIs503) {
  TestDirectory directory;
  std::string why;
  const std::unique_ptr<StorePlace> place = kPostgresStore.make(directory.path().string(), why);
  if (!place) GTEST_SKIP() << why;
  RankingServer server(place->address());
  ASSERT_EQ(enter(server, "kept", 20).status, 201);
  // Sets the database's default for new connections (on a connection of
  // its own that may write), and has the server's connection made again.
  auto readOnly = [&](const char* setting) {
    PGconn* connection = PQconnectdb(
        (place->address() + "?options=-c%20default_transaction_read_only%3Doff").c_str());
    PGresult* result =
        PQexec(connection, (std::string("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I ") +
                            setting + "', current_database()); END $$")
                               .c_str());
    EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(connection);
    PQclear(result);
    PQfinish(connection);
    EXPECT_TRUE(place->cutConnections());
  };
  readOnly("SET default_transaction_read_only = on");
  const Answer health = healthOnceIt(server, 503);
  EXPECT_EQ(health.status, 503);
  EXPECT_EQ(health.body, "the ranking cannot take entries just now\n");
  EXPECT_NE(server.log().find("read-only"), std::string::npos) << server.log();
  const Answer board = get(server, "/~hakoniwa/claims.htm");
  EXPECT_EQ(board.status, 200);
  EXPECT_NE(board.body.find("<td>kept</td>"), std::string::npos);
  EXPECT_EQ(enter(server, "refused", 30).status, 503);
  readOnly("RESET default_transaction_read_only");
  EXPECT_EQ(healthOnceIt(server, 200).status, 200);
  EXPECT_EQ(enter(server, "taken", 30).status, 201);
}

TEST(RankingHealth, ServersStartedWhilePostgresqlIsDownServeOnceItIsBack) {
  TestDirectory directory;
  OwnCluster cluster(directory.path() / "cluster");
  if (cluster.address().empty()) GTEST_SKIP() << "PostgreSQL is not installed";
  ASSERT_TRUE(cluster.halt());
  // Two servers, so that the schema is made once when both reach the new
  // database together.
  RankingServer first(cluster.address());
  RankingServer second(cluster.address());
  for (const RankingServer* server : {&first, &second}) {
    const Answer health = get(*server, "/healthz");
    EXPECT_EQ(health.status, 503);
    EXPECT_EQ(health.body, "the ranking cannot take entries just now\n");
    EXPECT_NE(server->log().find("cannot be reached"), std::string::npos) << server->log();
    EXPECT_EQ(get(*server, "/~hakoniwa/index.htm").status, 503);
    EXPECT_EQ(enter(*server, "early", 10).status, 503);
  }
  ASSERT_TRUE(cluster.resume());
  std::vector<std::thread> entering;
  std::vector<Answer> entered(2);
  for (std::size_t at = 0; at < 2; ++at) {
    entering.emplace_back([&, at] {
      const RankingServer& server = at == 0 ? first : second;
      healthOnceIt(server, 200);
      entered[at] = enter(server, "s" + std::to_string(at), 20 + static_cast<std::int32_t>(at));
    });
  }
  for (std::thread& thread : entering) thread.join();
  EXPECT_EQ(entered[0].status, 201) << entered[0].body;
  EXPECT_EQ(entered[1].status, 201) << entered[1].body;
  const Answer board = get(first, "/~hakoniwa/entries.json?board=password");
  EXPECT_EQ(board.status, 200);
  EXPECT_EQ(json::parse(board.body)["entries"].size(), 2u) << board.body;
}

}  // namespace
}  // namespace pakupaku::support
