/*
 * Drives crossSiteFault with header-only POST requests, one case for each way a browser or a
 * script may describe where a request was sent from, and checks only whether each is refused, not
 * the words given.
 */
#include "ranking/cross_site.h"

#include <gtest/gtest.h>

namespace pakupaku::ranking {
namespace {

TEST(CrossSite, APostFromAnotherOriginOrSiteIsRefusedAndOneThatSaysNeitherIsTaken) {
  // Host and Origin are compared without case or scheme, so an https origin matches a Host reached
  // through an HTTPS proxy, but the port must match. An Origin of null passes only as the single
  // Origin of a request that says same-origin, so the doubled one is refused. A request that says
  // same-site or cross-site is refused whatever its origin.
  const struct {
    const char* what;
    std::vector<Field> headers;
    bool refused;
  } cases[] = {
      {"neither header (a script, curl)", {{"Host", "rank.example:8080"}}, false},
      {"the same origin",
       {{"Host", "rank.example:8080"},
        {"Origin", "http://rank.example:8080"},
        {"Sec-Fetch-Site", "same-origin"}},
       false},
      {"the same origin behind an HTTPS proxy",
       {{"Host", "Rank.Example"}, {"Origin", "https://rank.example"}},
       false},
      {"typed in the address bar", {{"Host", "rank.example"}, {"Sec-Fetch-Site", "none"}}, false},
      {"another origin", {{"Host", "rank.example"}, {"Origin", "http://evil.example"}}, true},
      {"another port",
       {{"Host", "rank.example:8080"}, {"Origin", "http://rank.example:8081"}},
       true},
      {"an opaque origin", {{"Host", "rank.example"}, {"Origin", "null"}}, true},
      // The ranking's own entry form: its pages send no referrer, so the
      // browser names no origin, and says that the page is the server's own.
      {"the ranking's own form",
       {{"Host", "rank.example"}, {"Origin", "null"}, {"Sec-Fetch-Site", "same-origin"}},
       false},
      {"an opaque origin said to be the same twice",
       {{"Host", "rank.example"}, {"Origin", "null"}, {"Origin", "null"},
        {"Sec-Fetch-Site", "same-origin"}},
       true},
      {"an origin without a host header", {{"Origin", "http://rank.example"}}, true},
      {"an origin with a path",
       {{"Host", "rank.example"}, {"Origin", "http://rank.example/x"}},
       true},
      {"two origins",
       {{"Host", "rank.example"}, {"Origin", "http://rank.example"}, {"Origin", "http://evil"}},
       true},
      {"cross-site without an origin",
       {{"Host", "rank.example"}, {"Sec-Fetch-Site", "cross-site"}},
       true},
      {"same-site from another origin",
       {{"Host", "rank.example"},
        {"Origin", "http://www.rank.example"},
        {"Sec-Fetch-Site", "same-site"}},
       true},
  };
  // Only the method and headers are filled in: the shown crossSiteFault reads headers alone, so an
  // empty body and peer change nothing.
  for (const auto& item : cases) {
    Request request;
    request.method = "POST";
    request.headers = item.headers;
    EXPECT_EQ(crossSiteFault(request).has_value(), item.refused) << item.what;
  }
}

}  // namespace
}  // namespace pakupaku::ranking
