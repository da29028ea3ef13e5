// pakupaku-ranking backup: a copy of the SQLite ranking taken while a server
// takes entries from several clients at once opens as a ranking and holds
// every entry acknowledged before the copy began; a copy never goes over a
// file, and what cannot be copied (no ranking there, a file that is not one,
// a PostgreSQL ranking) is said in words, leaving no file behind.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "game/verify.h"
#include "platform/testing/test_directory.h"
#include "ranking/open_store.h"
#include "ranking/store.h"
#include "ranking_server.h"

namespace pakupaku::support {
namespace {

using nlohmann::json;

std::string contentsOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RankingBackup, CopyTakenUnderLoadHoldsEveryEntryAcknowledgedBefore) {
  const TestDirectory directory;
  const std::string database = (directory.path() / "ranking.db").string();
  const std::string copy = (directory.path() / "copy.db").string();
  RankingServer server(database, {"--per-minute", "1000000"});

  // Clients enter claims, each under a name of its own, until told to stop;
  // the ids of those acknowledged (201) are kept.
  std::mutex mutex;
  std::vector<std::int64_t> acknowledged;
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int client = 0; client < 4; ++client) {
    clients.emplace_back([&, client] {
      httplib::Client http = server.client();
      for (int sent = 0; !stop; ++sent) {
        const std::int32_t score = 13 + sent % 50;
        const std::string name = "c" + std::to_string(client) + "-" + std::to_string(sent);
        const httplib::Result result = http.Post(
            "/~hakoniwa/entries",
            json{{"name", name}, {"score", score}, {"password", passwordOf(score)}}.dump(),
            "application/json");
        if (!result || result->status != 201) {
          ++failures;
          continue;
        }
        const std::int64_t id = json::parse(result->body).at("id").get<std::int64_t>();
        const std::lock_guard<std::mutex> lock(mutex);
        acknowledged.push_back(id);
      }
    });
  }
  auto acknowledgedCount = [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    return acknowledged.size();
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (acknowledgedCount() < 60 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<std::int64_t> before;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    before = acknowledged;
  }
  const RankingRun backup = runRanking({"--database", database, "backup", copy});
  const std::size_t duringAndBefore = acknowledgedCount();
  // The clients go on a little after the copy, then stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stop = true;
  for (std::thread& client : clients) client.join();

  ASSERT_EQ(backup.status, 0) << backup.error;
  EXPECT_NE(backup.output.find("copied"), std::string::npos) << backup.output;
  EXPECT_EQ(failures.load(), 0);
  ASSERT_GE(before.size(), 60u);
  EXPECT_GT(acknowledgedCount(), duringAndBefore) << "the load did not go on after the copy";

  {
    const std::unique_ptr<ranking::Store> copied = ranking::openStore(copy);
    std::size_t missing = 0;
    for (const std::int64_t id : before) {
      if (!copied->find(id)) ++missing;
    }
    EXPECT_EQ(missing, 0u) << "of " << before.size() << " entries acknowledged before the copy";
    // The copy is one moment's: nothing acknowledged after the copy ended.
    std::size_t held = 0;
    for (std::int64_t id = 1; id <= static_cast<std::int64_t>(acknowledgedCount()) + 8; ++id) {
      if (copied->find(id)) ++held;
    }
    EXPECT_LE(held, duringAndBefore + 4);  // and those in flight as it began
  }
  // A server serves the copy as a ranking.
  RankingServer restored(copy);
  const httplib::Result health = restored.client().Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  // Nothing is left beside the copy but the copy.
  for (const auto& file : std::filesystem::directory_iterator(directory.path())) {
    const std::string name = file.path().filename().string();
    EXPECT_TRUE(name.starts_with("ranking.db") || name.starts_with("copy.db")) << name;
    EXPECT_EQ(name.find("copy.db."), std::string::npos) << name;
  }
}

TEST(RankingBackup, RefusalsSayWhyAndLeaveNoFile) {
  const TestDirectory directory;
  const std::filesystem::path folder = directory.path();
  {
    RankingServer server((folder / "ranking.db").string());
  }
  std::ofstream(folder / "taken.db") << "keep me";
  std::ofstream(folder / "text.db") << "this is not a database, nor a ranking\n";
  const struct {
    const char* database;
    const char* copy;
    const char* words;
  } cases[] = {
      {"ranking.db", "taken.db", "taken.db exists already; the backup goes to a new file"},
      {"missing.db", "new.db", "there is no ranking at"},
      {"text.db", "new.db", "cannot copy"},
      {"postgresql://ranking@127.0.0.1:1/ranking", "new.db", "pg_dump"},
  };
  for (const auto& item : cases) {
    const std::string database =
        std::string(item.database).starts_with("postgresql:") ? item.database
                                                              : (folder / item.database).string();
    const RankingRun run =
        runRanking({"--database", database, "backup", (folder / item.copy).string()});
    EXPECT_EQ(run.status, 1) << item.database;
    EXPECT_NE(run.error.find(item.words), std::string::npos) << run.error;
    EXPECT_FALSE(std::filesystem::exists(folder / "new.db")) << item.database;
  }
  EXPECT_EQ(contentsOf(folder / "taken.db"), "keep me");
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    const std::string name = file.path().filename().string();
    EXPECT_TRUE(name.starts_with("ranking.db") || name == "taken.db" || name == "text.db") << name;
  }
}

}  // namespace
}  // namespace pakupaku::support
