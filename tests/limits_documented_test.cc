// The README's table of limits holds each limit's figure as the constant the
// code uses holds it, and has a row for each: a changed constant fails here
// until the README follows. The manual page takes its figures from the same
// constants when it is configured; here it must have no figure left
// unsubstituted, and state the largest body the configure works out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "game/replay.h"
#include "ranking/connection_limits.h"
#include "ranking/connection_pool.h"
#include "ranking/deadline.h"
#include "ranking/board_watch.h"
#include "ranking/game_pages.h"
#include "ranking/health.h"
#include "ranking/kept_answers.h"
#include "ranking/log_queue.h"
#include "ranking/options.h"
#include "ranking/postgres_store.h"
#include "ranking/sql_store.h"
#include "ranking/sqlite_store.h"
#include "ranking/submission.h"

namespace pakupaku {
namespace {

using namespace ranking;

// A count as people read it: 4,096.
template <typename Number>
std::string count(Number n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// A duration as people read it: 10 s, 2.5 s, 250 ms.
std::string duration(std::chrono::milliseconds time) {
  const long long ms = time.count();
  if (ms < 1000) return std::to_string(ms) + " ms";
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string part = std::to_string(1000 + ms % 1000).substr(1);
    part.erase(part.find_last_not_of('0') + 1);
    text += "." + part;
  }
  return text + " s";
}

// A size as people read it: 32 KiB, 24 MiB, 91,480 bytes.
template <typename Number>
std::string size(Number bytes) {
  constexpr Number kKiB = 1024;
  if (bytes % (kKiB * kKiB) == 0) return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
  if (bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return count(bytes) + " bytes";
}

struct Limit {
  std::string_view name;
  std::string figure;
};

// Every limit and deadline the README and the manual page state.
std::vector<Limit> limits() {
  return {
      {"kServingThreads", count(kServingThreads)},
      {"kAnsweringThreads", count(kAnsweringThreads)},
      {"kAnsweringQueue", count(kAnsweringQueue)},
      {"kBusyRetry", duration(kBusyRetry)},
      {"kMostConnections", count(kMostConnections)},
      {"kRoomKept", count(kRoomKept)},
      {"kConnectionsPerAddress", count(kConnectionsPerAddress)},
      {"kAddressPrefixBits", count(kAddressPrefixBits)},
      {"kDescriptorsNeeded", count(kDescriptorsNeeded)},
      {"kIdleLimit", duration(kIdleLimit)},
      {"kHeadLimit", duration(kHeadLimit)},
      {"kBodyLimit", duration(kBodyLimit)},
      {"kWatchInterval", duration(kWatchInterval)},
      {"kStopDeadline", duration(kStopDeadline)},
      {"kRequestsPerConnection", count(kRequestsPerConnection)},
      {"kConnectionMemory", size(kConnectionMemory)},
      {"kMostHeaders", count(kMostHeaders)},
      {"kLargestRecord", size(kLargestRecord)},
      {"kLargestBody", size(kLargestBody)},
      {"kReadDeadline", duration(kReadDeadline)},
      {"kWriteDeadline", duration(kWriteDeadline)},
      {"kCheckDeadline", duration(kCheckDeadline)},
      {"kProbeInterval", duration(kProbeInterval)},
      {"kProbeOverdue", duration(kProbeOverdue)},
      {"kRetryAfterSeconds", duration(std::chrono::seconds(kRetryAfterSeconds))},
      {"kSubmissionReplays", count(kSubmissionReplays)},
      {"kSubmissionsWaiting", count(kSubmissionsWaiting)},
      {"kSubmissionReplayWait", duration(kSubmissionReplayWait)},
      {"kGamePageBytes", size(kGamePageBytes)},
      {"kGamePagesBudget", size(kGamePagesBudget)},
      {"kGameReplays", count(kGameReplays)},
      {"kGameReplayWait", duration(kGameReplayWait)},
      {"kGamePagesWaiting", count(kGamePagesWaiting)},
      {"kMostInOneCommit", count(kMostInOneCommit)},
      {"kKeptAnswersBudget", size(kKeptAnswersBudget)},
      {"kGenerationPoll", duration(kGenerationPoll)},
      {"kGenerationsStale", duration(kGenerationsStale)},
      {"kSeenCookieAge", duration(kSeenCookieAge)},
      {"kLogQueueLines", count(kLogQueueLines)},
      {"kConnectionWait", duration(kConnectionWait)},
      {"kDefaultConnections", count(kDefaultConnections)},
      {"kMostStoreConnections", count(kMostStoreConnections)},
      {"kStatementTimeout", duration(kStatementTimeout)},
      {"kMostCancels", count(kMostCancels)},
      {"kSpaceRegained", size(kSpaceRegained)},
  };
}

std::string contentsOf(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string trimmed(std::string_view cell) {
  const std::size_t first = cell.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(cell.substr(first, cell.find_last_not_of(' ') - first + 1));
}

// The rows of the table in the README's section on limits, by the constant
// each names (in backticks in its last cell): the figure each states, or
// several when a constant has more than one row.
std::map<std::string, std::vector<std::string>> readmeRows(const std::string& readme) {
  constexpr std::string_view kSection = "### Limits, and the memory they bound\n";
  std::map<std::string, std::vector<std::string>> rows;
  const std::size_t start = readme.find(kSection);
  if (start == std::string::npos) return rows;
  const std::size_t end = readme.find("\n#", start + kSection.size());
  std::istringstream section(readme.substr(start, end - start));
  for (std::string line; std::getline(section, line);) {
    if (!line.starts_with("|")) continue;
    std::vector<std::string> cells;
    std::size_t from = 1;
    for (std::size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1) {
      cells.push_back(trimmed(std::string_view(line).substr(from, bar - from)));
    }
    if (cells.size() != 3 || cells[2].size() < 3 || !cells[2].starts_with('`') ||
        !cells[2].ends_with('`')) {
      continue;
    }
    rows[cells[2].substr(1, cells[2].size() - 2)].push_back(cells[1]);
  }
  return rows;
}

TEST(LimitsDocumented, ReadmeTableStatesEachConstantAsItHolds) {
  const std::string readme = contentsOf(PAKUPAKU_README);
  ASSERT_FALSE(readme.empty()) << PAKUPAKU_README;
  std::map<std::string, std::vector<std::string>> rows = readmeRows(readme);
  for (const Limit& limit : limits()) {
    const auto row = rows.find(std::string(limit.name));
    if (row == rows.end()) {
      ADD_FAILURE() << "README.md's table of limits has no row for `" << limit.name << "` ("
                    << limit.figure << ")";
      continue;
    }
    EXPECT_EQ(row->second, std::vector<std::string>{limit.figure})
        << "README.md's row for `" << limit.name << "`";
    rows.erase(row);
  }
  for (const auto& [name, figures] : rows) {
    ADD_FAILURE() << "README.md's table of limits names `" << name
                  << "`, which this test does not hold to a constant";
  }
}

TEST(LimitsDocumented, ManualPageHasEveryFigureFilledIn) {
  const std::string page = contentsOf(PAKUPAKU_RANKING_MANUAL);
  ASSERT_FALSE(page.empty()) << PAKUPAKU_RANKING_MANUAL;
  const std::regex placeholder("@[A-Za-z_][A-Za-z0-9_]*@");
  for (auto left = std::sregex_iterator(page.begin(), page.end(), placeholder);
       left != std::sregex_iterator(); ++left) {
    ADD_FAILURE() << "the manual page leaves " << left->str() << " unfilled";
  }
  // The one figure the configure works out rather than reads.
  EXPECT_NE(page.find("of at most " + std::to_string(kLargestBody) + " bytes"), std::string::npos);
}

}  // namespace
}  // namespace pakupaku
