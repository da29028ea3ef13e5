// The site folder, writes from other sites and the operator's log, against
// the real pakupaku-ranking on a loopback port: a symlink out of the folder,
// a NUL in a path and a file at a ranking path serve nothing of theirs;
// every answer carries the security headers; a POST from another origin or
// site is refused and a body that is not JSON or a form is not taken, while
// a script that says neither, and the ranking's own pages, enter scores; and
// the log has a line per request, per refusal and per store failure, with no
// address unless asked.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>

#include "game/verify.h"
#include "platform/testing/test_directory.h"
#include "ranking/page_policy.h"
#include "ranking_server.h"
#include "raw_client.h"

namespace pakupaku::support {
namespace {

using nlohmann::json;

// The log as soon as it holds `words` (its lines are written once each
// answer has gone), or as it is after a few seconds.
// The server's log once it holds each of `words`, or as it is after a wait
// long enough for any busy machine. Each request is logged by the thread
// that served it, once its answer has gone, so a line may come after the
// client has already sent its next request on another connection.
std::string logWith(const RankingServer& server, std::initializer_list<std::string> words) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const auto holdsAll = [&](const std::string& log) {
    for (const std::string& each : words) {
      if (log.find(each) == std::string::npos) return false;
    }
    return true;
  };
  std::string log = server.log();
  while (!holdsAll(log) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log = server.log();
  }
  return log;
}

std::string scoreJson(const std::string& name) {
  return json{{"name", name}, {"score", 13}, {"password", passwordOf(13)}}.dump();
}

class SiteAndOriginTest : public testing::Test {
 protected:
  void SetUp() override {
    site_ = directory_.path() / "site";
    std::filesystem::create_directories(site_ / "~hakoniwa");
    std::ofstream(site_ / "index.html") << "<p>the page</p>";
    std::ofstream(site_ / "a.txt") << "text";
    std::ofstream(site_ / "~hakoniwa" / "index.htm") << "shadow";
    std::ofstream(site_ / "healthz") << "shadow";
    std::filesystem::create_symlink("/etc/passwd", site_ / "passwd");
  }

  std::string database() const { return (directory_.path() / "ranking.db").string(); }

  TestDirectory directory_;
  std::filesystem::path site_;
};

TEST_F(SiteAndOriginTest, TheFolderServesOnlyItsOwnFilesWithTheSecurityHeaders) {
  RankingServer server(database(), {"--site", site_.string()});
  httplib::Client client = server.client();
  const auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "<p>the page</p>");
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"), ranking::kPagePolicy);
  EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
  EXPECT_EQ(client.Get("/passwd")->status, 404);
  const auto missing = client.Get("/missing.js");
  EXPECT_EQ(missing->status, 404);
  EXPECT_NE(missing->get_header_value("Content-Security-Policy").find("default-src 'none'"),
            std::string::npos);
  // The ranking's paths are the ranking's.
  const auto ranking = client.Get("/~hakoniwa/index.htm");
  EXPECT_EQ(ranking->status, 200);
  EXPECT_EQ(ranking->body.find("shadow"), std::string::npos);
  EXPECT_NE(ranking->body.find("得点ランキング"), std::string::npos);
  EXPECT_EQ(client.Get("/healthz")->body, "the ranking is served\n");
  // A NUL or an encoded separator in the path, sent as it is.
  for (const char* path : {"/a.txt%00.html", "/%2e%2e%2fetc/passwd", "/x/..%5ca.txt"}) {
    RawClient raw(server.port());
    raw.send(std::string("GET ") + path +
             " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    raw.readUntilClosed(std::chrono::milliseconds(3000));
    EXPECT_EQ(statusesOf(raw.received()), std::vector<int>{400}) << path;
    EXPECT_EQ(raw.received().find("\r\n\r\ntext"), std::string::npos) << path;
  }
}

TEST_F(SiteAndOriginTest, AnotherSiteCannotEnterScoresAndScriptsAndOwnPagesCan) {
  RankingServer server(database(), {"--per-minute", "1000"});
  const std::string own = "http://127.0.0.1:" + std::to_string(server.port());
  const httplib::MultipartFormDataItems form = {
      {"name", "form", "", ""}, {"score", "13", "", ""}, {"password", passwordOf(13), "", ""}};
  const struct {
    const char* what;
    httplib::Headers headers;
    bool isForm;
    const char* type;
    int status;
  } cases[] = {
      {"a form from another origin", {{"Origin", "http://evil.example"}}, true, "", 403},
      {"JSON from another site",
       {{"Sec-Fetch-Site", "cross-site"}},
       false,
       "application/json",
       403},
      {"JSON as text/plain", {}, false, "text/plain", 415},
      {"JSON as a urlencoded form", {}, false, "application/x-www-form-urlencoded", 415},
      {"a script that says neither", {}, false, "application/json", 201},
      {"the ranking's own form",
       {{"Origin", own}, {"Sec-Fetch-Site", "same-origin"}},
       true,
       "",
       201},
  };
  int named = 0;
  for (const auto& item : cases) {
    httplib::Client client = server.client();
    const auto answer = item.isForm
                            ? client.Post("/~hakoniwa/entries", item.headers, form)
                            : client.Post("/~hakoniwa/entries", item.headers,
                                          scoreJson("s" + std::to_string(++named)), item.type);
    ASSERT_TRUE(answer) << item.what;
    EXPECT_EQ(answer->status, item.status) << item.what << ": " << answer->body;
    EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), "") << item.what;
  }
  httplib::Client client = server.client();
  // Both entries are claims, with a score and its password.
  EXPECT_EQ(
      json::parse(client.Get("/~hakoniwa/entries.json?board=password")->body)["entries"].size(),
      2u);
}

TEST_F(SiteAndOriginTest, TheLogHasALinePerRequestAndPerRefusalAndNoAddressUnlessAsked) {
  {
    RankingServer server(database(), {"--per-minute", "1000"});
    httplib::Client client = server.client();
    client.Get("/~hakoniwa/search?name=secret");
    client.Post("/~hakoniwa/entries", R"({"name": "", "score": 13, "password": "KN848880"})",
                "application/json");
    client.Get("/~hakoniwa/index.htm");
    const std::string log =
        logWith(server, {"GET /~hakoniwa/search ", "POST /~hakoniwa/entries ",
                         "refused (422)", "GET /~hakoniwa/index.htm "});
    EXPECT_TRUE(
        std::regex_search(log, std::regex(R"((^|\n)GET /~hakoniwa/search 200 \d+ bytes \d+ ms\n)")))
        << log;
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"((^|\n)POST /~hakoniwa/entries 422 \d+ bytes \d+ ms\n)")))
        << log;
    EXPECT_NE(log.find("refused (422): the name is empty\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    EXPECT_EQ(log.find("127.0.0.1"), std::string::npos) << log;
  }
  RankingServer server(database(), {"--log-addresses"});
  httplib::Client client = server.client();
  client.Get("/~hakoniwa/entries.json");
  const std::string log = logWith(server, {"entries.json"});
  EXPECT_NE(log.find("127.0.0.1 GET /~hakoniwa/entries.json 200 "), std::string::npos) << log;
}

TEST_F(SiteAndOriginTest, AClientCannotForgeALogLine) {
  RankingServer server(database());
  RawClient raw(server.port());
  raw.send(
      "GET /x%0d%0aGET%20/forged%20200 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  raw.readUntilClosed(std::chrono::milliseconds(3000));
  const std::string log = logWith(server, {"/x"});
  EXPECT_EQ(log.find("\nGET /forged"), std::string::npos) << log;
}

TEST_F(SiteAndOriginTest, AStoreFailureIsLoggedInItsOwnWordsAndClientsGetPlainOnes) {
  // Files may not grow beyond 96 KiB (a new ranking's schema takes 68): the
  // entries soon fill the store.
  RankingServer server(database(), {"--per-minute", "1000000"}, 96 * 1024);
  httplib::Client client = server.client();
  int status = 0;
  std::string body;
  for (int at = 0; at < 2000 && status != 503; ++at) {
    const auto answer =
        client.Post("/~hakoniwa/entries", scoreJson("f" + std::to_string(at)), "application/json");
    ASSERT_TRUE(answer);
    status = answer->status;
    body = answer->body;
  }
  ASSERT_EQ(status, 503);
  EXPECT_EQ(json::parse(body)["error"], "the ranking cannot take entries just now");
  const std::string log = logWith(server, {"store failure: "});
  const std::size_t line = log.find("store failure: ");
  ASSERT_NE(line, std::string::npos) << log;
  const std::string words = log.substr(line + 15, log.find('\n', line) - line - 15);
  EXPECT_FALSE(words.empty());
  EXPECT_EQ(body.find(words), std::string::npos);
}

}  // namespace
}  // namespace pakupaku::support
