// The ranking's addresses: its pages, its JSON, the entry of a score, and
// the answers to what goes wrong, each with words a person can read. Each
// route is a function from a request to its answer. A store that fails
// answers 503 with plain words, its own words going to the log only, and
// the server goes on serving.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ranking/board_watch.h"
#include "ranking/game_pages.h"
#include "ranking/health.h"
#include "ranking/html.h"
#include "ranking/kept_answers.h"
#include "ranking/log.h"
#include "ranking/rate_limit.h"
#include "ranking/request.h"
#include "ranking/store.h"
#include "ranking/submission.h"
#include "ranking/turns.h"

namespace pakupaku::ranking {

// What the routes work with; each must outlive the server. With
// `trustProxy`, `limit` counts each entry against the address a reverse
// proxy in front put last in X-Forwarded-For.
struct Ranking {
  Store& store;
  RateLimit& limit;
  GamePages& pages;
  bool trustProxy = false;
  Log& log;
  Frame frame;  // what each page's header offers
  // The turns at replaying submitted records.
  Turns replays{kSubmissionReplays, kSubmissionsWaiting};
  // What /healthz answers from; without it, /healthz asks the store itself.
  const Health* health = nullptr;
  // The answers kept once made, and what says whether they still stand;
  // without them, every answer is made anew.
  KeptAnswers* kept = nullptr;
  BoardWatch* watch = nullptr;
};

// Whether `path` is the ranking's, whatever else is served beside it.
bool isRankingPath(std::string_view path);

// A refusal of `request` before its body is read: an entry from another
// site (403) or not in JSON or a form (415), a method the address does not
// take (405). Nothing when it may go on.
std::optional<Response> admitRanking(Ranking& ranking, const Request& request);

// The answer to a request for one of the ranking's paths.
Response answerRanking(Ranking& ranking, const Request& request);

// The answer to a request for one of the ranking's paths that is made at
// once, without the store or a replay (the stylesheet, the API's
// description, the entry form, the short addresses' redirects, and an
// answer kept while it stands); nothing for the others, which answerRanking
// answers, keeping those that are kept.
std::optional<Response> quickRanking(Ranking& ranking, const Request& request);

}  // namespace pakupaku::ranking
