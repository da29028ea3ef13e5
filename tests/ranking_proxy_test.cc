// The per-address limit behind a reverse proxy, against the real
// pakupaku-ranking on a loopback port: with --trust-proxy each entry counts
// against the address the proxy put last in X-Forwarded-For; without it, the
// header is the client's word and counts for nothing. An attempt counts
// whatever its body, so a body that is not JSON (400) shows an admitted
// attempt and 429 a limited one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/test_directory.h"
#include "ranking_server.h"

namespace pakupaku::support {
namespace {

struct Attempt {
  const char* forwardedFor;  // nullptr: no header
  int status;
};

struct ProxyCase {
  const char* name;
  bool trustProxy;
  std::vector<Attempt> attempts;  // in order, one entry a minute allowed
};

void PrintTo(const ProxyCase& each, std::ostream* out) { *out << each.name; }

class RankingProxyTest : public testing::TestWithParam<ProxyCase> {};

TEST_P(RankingProxyTest, EachAttemptCountsAgainstItsAddress) {
  const ProxyCase& each = GetParam();
  TestDirectory directory;
  std::vector<std::string> arguments{"--per-minute", "1"};
  if (each.trustProxy) arguments.push_back("--trust-proxy");
  RankingServer server((directory.path() / "ranking.db").string(), arguments);
  for (std::size_t at = 0; at < each.attempts.size(); ++at) {
    const Attempt& attempt = each.attempts[at];
    httplib::Headers headers;
    if (attempt.forwardedFor) headers.emplace("X-Forwarded-For", attempt.forwardedFor);
    httplib::Client client = server.client();
    const auto answer = client.Post("/~hakoniwa/entries", headers, "not JSON", "application/json");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, attempt.status)
        << "attempt " << at + 1 << " from " << (attempt.forwardedFor ? attempt.forwardedFor : "-");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Proxies, RankingProxyTest,
    testing::Values(
        ProxyCase{"UntrustedHeaderIsIgnored",
                  false,
                  {{"203.0.113.1", 400}, {"203.0.113.2", 429}, {nullptr, 429}}},
        ProxyCase{"TrustedProxyNamesEachClient",
                  true,
                  {{"203.0.113.1", 400},
                   {"203.0.113.2", 400},
                   {" 203.0.113.1 ", 429},
                   // A client's own header comes first; the proxy appends
                   // the address it saw.
                   {"198.51.100.7, 203.0.113.2", 429},
                   {"203.0.113.1, 198.51.100.7", 400}}},
        ProxyCase{"TrustedProxyWithoutTheHeaderCountsThePeer",
                  true,
                  {{nullptr, 400}, {nullptr, 429}, {"127.0.0.1", 429}}}),
    [](const testing::TestParamInfo<ProxyCase>& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace pakupaku::support
