/*
 * Builds the server's Service from four callbacks: admission, quick answer, full answer and
 * refusal. Admission rejects a malformed path with 400 for every address, then lets ranking paths
 * decide for themselves, and lets only GET and HEAD through elsewhere. Ranking paths go on to
 * quickRanking or answerRanking; every other path goes to the site folder.
 */
#include "ranking/service.h"

#include "ranking/html.h"
#include "ranking/reply.h"
#include "ranking/security_headers.h"

namespace pakupaku::ranking {
namespace {

bool reads(const Request& request) { return request.method == "GET" || request.method == "HEAD"; }

std::optional<Response> admit(Ranking& ranking, const Request& request) {
  // The path check runs before the ranking check, so a ranking path holding a NUL or a ".."
  // segment is refused too.
  if (const std::optional<std::string> fault = pathFault(request)) {
    return refusal(ranking.frame, request, status::kBadRequest, *fault);
  }
  if (isRankingPath(request.path)) return admitRanking(ranking, request);
  if (!reads(request)) {
    Response response =
        refusal(ranking.frame, request, status::kNotAllowed, "this address takes GET, not " + request.method);
    // A 405 names the methods that are taken, as HTTP asks.
    setHeader(response, "Allow", "GET, HEAD");
    return response;
  }
  return std::nullopt;
}

// A file of the site's folder, or its 404: opening a file waits on no lock
// and no store.
Response siteFile(Ranking& ranking, const Site* site, const Request& request) {
  // With no folder, every path that is not the ranking's gets the 404.
  if (site != nullptr) {
    if (std::optional<Response> file = site->file(request.path)) {
      // The page's service worker keeps its own copy for offline play; the
      // browser asks again each time.
      setHeader(*file, "Cache-Control", "no-cache");
      addSecurityHeaders(*file, Policy::page);
      return std::move(*file);
    }
  }
  return refusal(ranking.frame, request, status::kNotFound, "there is no such page here");
}

std::optional<Response> quick(Ranking& ranking, const Site* site, const Request& request) {
  if (isRankingPath(request.path)) return quickRanking(ranking, request);
  // siteFile always returns a response, so only ranking paths can come back empty here.
  return siteFile(ranking, site, request);
}

Response answer(Ranking& ranking, const Site* site, const Request& request) {
  if (isRankingPath(request.path)) return answerRanking(ranking, request);
  return siteFile(ranking, site, request);
}

}  // namespace

Service serviceOf(Ranking& ranking, const Site* site) {
  // The lambdas hold `ranking` by reference and `site` as a pointer, so both must outlive the
  // returned Service.
  return {
      [&ranking](const Request& request) { return admit(ranking, request); },
      [&ranking, site](const Request& request) { return quick(ranking, site, request); },
      [&ranking, site](const Request& request) { return answer(ranking, site, request); },
      [&ranking](const Request& request, int status, const std::string& words) {
        return refusal(ranking.frame, request, status, words);
      },
  };
}

}  // namespace pakupaku::ranking
