#include "ranking/cross_site.h"

#include <algorithm>
#include <cctype>

namespace pakupaku::ranking {
namespace {

std::string lowered(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The host and port of an Origin ("https://example.org:8443"), in lower
// case; empty for "null" or anything that is not an http(s) origin. The
// scheme is left out: behind a proxy that speaks HTTPS to the browser, the
// server sees plain HTTP with the browser's Host.
std::string authorityOf(std::string_view origin) {
  const std::string lower = lowered(origin);
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (lower.starts_with(scheme)) {
      const std::string authority = lower.substr(scheme.size());
      if (authority.empty() || authority.find('/') != std::string::npos) return {};
      return authority;
    }
  }
  return {};
}

}  // namespace

std::optional<std::string> crossSiteFault(const Request& request) {
  const std::optional<std::string_view> site = headerOf(request, "Sec-Fetch-Site");
  const std::string fetchedFrom = site ? lowered(*site) : std::string();
  if (fetchedFrom == "cross-site" || fetchedFrom == "same-site") {
    return "the ranking takes entries from its own pages and from scripts, not from another "
           "site's page";
  }
  // The ranking's pages send no referrer, so a form posted from one of them
  // names the origin "null"; the browser's own word that the page was the
  // server's lets it through.
  const bool ownForm = fetchedFrom == "same-origin" && headerCount(request, "Origin") == 1 &&
                       headerOf(request, "Origin") == "null";
  if (const std::optional<std::string_view> origin = headerOf(request, "Origin"); origin && !ownForm) {
    const std::optional<std::string_view> host = headerOf(request, "Host");
    const std::string authority = authorityOf(*origin);
    if (authority.empty() || !host || authority != lowered(*host) ||
        headerCount(request, "Origin") > 1) {
      return "the ranking takes entries from its own pages and from scripts, not from a page of "
             "another origin";
    }
  }
  return std::nullopt;
}

}  // namespace pakupaku::ranking
