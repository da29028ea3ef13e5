// The operator's metrics over a real socket: after known traffic to the
// real server, a scrape of its metrics listener counts each request by route
// and status, times them, counts each entry by its outcome and each record's
// replay, and counts a store failure; the metrics are served on their own
// listener alone, and paths a client makes up share one series.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "game/replay.h"
#include "game/verify.h"
#include "platform/testing/test_directory.h"
#include "ranking/base64.h"
#include "ranking_server.h"
#include "support.h"

namespace pakupaku::support {
namespace {

using nlohmann::json;

// Each sample of a scrape, by its name and labels as the text format writes
// them.
using Samples = std::map<std::string, double>;

Samples samplesOf(const std::string& text) {
  Samples samples;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line.front() == '#') continue;
    const std::size_t blank = line.rfind(' ');
    samples[line.substr(0, blank)] = std::stod(line.substr(blank + 1));
  }
  return samples;
}

double valueOf(const Samples& samples, const std::string& key) {
  const auto found = samples.find(key);
  return found == samples.end() ? -1 : found->second;
}

httplib::Client metricsClient(const RankingServer& server) {
  httplib::Client client("127.0.0.1", server.metricsPort());
  client.set_connection_timeout(std::chrono::seconds(5));
  client.set_read_timeout(std::chrono::seconds(10));
  return client;
}

// Scrapes until the requests counted reach `requests` (an access is counted
// once its answer has left, which may be just after the client has it).
Samples scrapeAfter(const RankingServer& server, double requests) {
  Samples samples;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    const httplib::Result result = metricsClient(server).Get("/metrics");
    if (!result || result->status != 200) {
      ADD_FAILURE() << "the metrics did not answer";
      return samples;
    }
    samples = samplesOf(result->body);
    double counted = 0;
    for (const auto& [key, value] : samples) {
      if (key.starts_with("pakupaku_ranking_requests_total{")) counted += value;
    }
    if (counted >= requests) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return samples;
}

TEST(RankingMetrics, CountKnownTrafficOnTheirOwnListener) {
  const TestDirectory directory;
  const std::string database = (directory.path() / "ranking.db").string();
  // Four entries a minute, so the fifth is refused for its rate.
  RankingServer server(database, {"--per-minute", "4", "--metrics", "127.0.0.1:0"});
  ASSERT_NE(server.metricsPort(), 0) << "the server did not say where its metrics are";
  ASSERT_NE(server.metricsPort(), server.port());
  httplib::Client client = server.client();

  for (int page = 0; page < 3; ++page) {
    ASSERT_EQ(client.Get("/~hakoniwa/index.htm")->status, 200);
  }
  ASSERT_EQ(client.Get("/nowhere")->status, 404);
  // Paths a client makes up all count as one route.
  for (int made = 0; made < 20; ++made) {
    ASSERT_EQ(client.Get("/~hakoniwa/made-up-" + std::to_string(made))->status, 404);
  }
  const std::string record = ranking::toBase64(recordOf(winningWeeks() + "5\n", false));
  const struct {
    std::string body;
    const char* type;
    int status;
  } entries[] = {
      {json{{"name", "first"}, {"record", record}}.dump(), "application/json", 201},
      {json{{"name", "again"}, {"record", record}}.dump(), "application/json", 409},
      {json{{"name", "claim"}, {"score", 500}, {"password", passwordOf(13)}}.dump(),
       "application/json", 422},
      {"{", "application/json", 400},
      {json{{"name", "late"}, {"score", 13}, {"password", passwordOf(13)}}.dump(),
       "application/json", 429},
      {"name=x", "text/plain", 415},
  };
  for (const auto& entry : entries) {
    const httplib::Result result = client.Post("/~hakoniwa/entries", entry.body, entry.type);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, entry.status) << result->body;
  }
  // The public listener does not serve the metrics, nor the metrics' the
  // ranking.
  const httplib::Result publicMetrics = client.Get("/metrics");
  ASSERT_TRUE(publicMetrics);
  EXPECT_EQ(publicMetrics->status, 404);
  EXPECT_EQ(publicMetrics->body.find("pakupaku_ranking_"), std::string::npos);
  const httplib::Result metricsPage = metricsClient(server).Get("/~hakoniwa/index.htm");
  ASSERT_TRUE(metricsPage);
  EXPECT_EQ(metricsPage->status, 404);

  const Samples samples = scrapeAfter(server, 3 + 1 + 20 + 6 + 1);
  const struct {
    const char* sample;
    double value;
  } expected[] = {
      {R"(pakupaku_ranking_requests_total{route="index",status="200"})", 3},
      {R"(pakupaku_ranking_requests_total{route="site",status="404"})", 2},
      {R"(pakupaku_ranking_requests_total{route="other",status="404"})", 20},
      {R"(pakupaku_ranking_requests_total{route="entries",status="201"})", 1},
      {R"(pakupaku_ranking_requests_total{route="entries",status="409"})", 1},
      {R"(pakupaku_ranking_requests_total{route="entries",status="422"})", 1},
      {R"(pakupaku_ranking_requests_total{route="entries",status="400"})", 1},
      {R"(pakupaku_ranking_requests_total{route="entries",status="429"})", 1},
      {R"(pakupaku_ranking_requests_total{route="entries",status="415"})", 1},
      {R"(pakupaku_ranking_request_duration_seconds_count{route="index"})", 3},
      {R"(pakupaku_ranking_request_duration_seconds_bucket{route="index",le="+Inf"})", 3},
      {R"(pakupaku_ranking_request_duration_seconds_count{route="other"})", 20},
      {R"(pakupaku_ranking_submissions_total{outcome="entered"})", 1},
      {R"(pakupaku_ranking_submissions_total{outcome="repeat"})", 1},
      {R"(pakupaku_ranking_submissions_total{outcome="refused",reason="not_proved"})", 1},
      {R"(pakupaku_ranking_submissions_total{outcome="refused",reason="malformed"})", 1},
      {R"(pakupaku_ranking_submissions_total{outcome="refused",reason="rate_limited"})", 1},
      {R"(pakupaku_ranking_submissions_total{outcome="refused",reason="media_type"})", 1},
      // The entered record was replayed; its repeat, the same bytes, was
      // answered from the store without a replay.
      {"pakupaku_ranking_replay_duration_seconds_count", 1},
      {"pakupaku_ranking_store_errors_total", 0},
      // The board's page, made once and sent twice more as kept.
      {R"(pakupaku_ranking_kept_answers_total{outcome="miss"})", 1},
      {R"(pakupaku_ranking_kept_answers_total{outcome="hit"})", 2},
  };
  for (const auto& item : expected) {
    EXPECT_EQ(valueOf(samples, item.sample), item.value) << item.sample;
  }
  std::size_t series = 0;
  for (const auto& [key, value] : samples) {
    if (key.starts_with("pakupaku_ranking_requests_total{")) ++series;
  }
  EXPECT_EQ(series, 9u) << "each route and status is one series, whatever the path";
  EXPECT_GT(valueOf(samples, R"(pakupaku_ranking_replay_duration_seconds_sum)"), 0);
  EXPECT_GT(valueOf(samples, "pakupaku_ranking_kept_answers_bytes"), 0);
  for (const char* pool :
       {"pakupaku_ranking_store_connections", "pakupaku_ranking_store_connections_in_use",
        "pakupaku_ranking_store_connection_waits_total",
        "pakupaku_ranking_store_connection_timeouts_total",
        "pakupaku_ranking_store_deadlines_passed_total"}) {
    EXPECT_GE(valueOf(samples, pool), 0) << pool << " is not in the scrape";
  }

  // A ranking file deleted while it is served is a store failure, which
  // /healthz meets once its probe has (within a few seconds).
  std::filesystem::remove(database);
  int asked = 0;
  for (int status = 0; status != 503 && asked < 100; ++asked) {
    if (asked > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    status = client.Get("/healthz")->status;
  }
  ASSERT_LT(asked, 100) << "/healthz never said 503";
  const Samples after = scrapeAfter(server, 3 + 1 + 20 + 6 + 1 + asked);
  EXPECT_EQ(valueOf(after, R"(pakupaku_ranking_requests_total{route="healthz",status="503"})"), 1);
  EXPECT_EQ(valueOf(after, "pakupaku_ranking_store_errors_total"), 1);
}

}  // namespace
}  // namespace pakupaku::support
