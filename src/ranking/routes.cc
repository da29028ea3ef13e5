// Each route reads its request (the query, the form's parts, the body) and
// answers in HTML or JSON.
#include "ranking/routes.h"

#include <charconv>
#include <chrono>
#include <memory>

#include "game/score_page.h"
#include "ranking/calendar.h"
#include "ranking/cross_site.h"
#include "ranking/enter.h"
#include "ranking/entry_text.h"
#include "ranking/html.h"
#include "ranking/json.h"
#include "ranking/kept_key.h"
#include "ranking/listing_query.h"
#include "ranking/negotiation.h"
#include "ranking/names.h"
#include "ranking/openapi.h"
#include "ranking/page_copy.h"
#include "ranking/paths.h"
#include "ranking/reply.h"

namespace pakupaku::ranking {
namespace {

// A game page never changes: caches may keep it a day, and ask again with its
// ETag.
constexpr const char* kGamePageCache = "public, max-age=86400";

std::string parameter(const Request& request, std::string_view name) {
  return std::string(fieldOf(request.query, name).value_or(""));
}

// The address of the month board's page for `month`: this month's without
// a month named.
std::string monthAddress(std::int32_t month, std::int32_t current) {
  std::string address = rankingAddress(paths::kIndex);
  address += "?board=";
  address += kMonthBoard;
  if (month != current) {
    address += "&month=";
    address += monthText(month);
  }
  return address;
}

Response listing(Store& store, const Frame& frame, const Request& request, bool extra,
                 bool claims = false) {
  const std::int64_t now = secondsNow();
  std::string fault;
  std::optional<Asked> asked = askedOf(request.query, now, fault);
  if (!asked) return refusal(frame, request, status::kBadRequest, fault);
  Slice& slice = asked->slice;
  Listing listing;
  BoardCopy copy;
  if (claims || (!extra && slice.board == Board::claims)) {
    slice.board = Board::claims;
    copy = claimsCopy();
    listing.path = rankingAddress(paths::kClaims);
  } else if (extra) {
    slice.board = Board::allTime;
    slice.lowestScore = kCongratulationScore;  // the score its page congratulates
    copy = extraCopy();
    listing.path = rankingAddress(paths::kExtra);
  } else if (slice.board == Board::thisMonth) {
    const std::int32_t current = monthOf(now);
    copy = asked->archived ? monthCopy(monthText(asked->month)) : thisMonthCopy();
    listing.path = rankingAddress(paths::kIndex);
    listing.query = "board=";
    listing.query += kMonthBoard;
    listing.query += "&";
    if (asked->archived) {
      listing.query += "month=";
      listing.query += monthText(asked->month);
      listing.query += "&";
    }
    if (asked->month > kFirstMonth) {
      const std::int32_t before = monthBefore(asked->month);
      listing.months.push_back(
          {monthAddress(before, current), earlierMonthWords(monthText(before))});
    }
    if (asked->month < current) {
      const std::int32_t after = monthAfter(asked->month);
      listing.months.push_back({monthAddress(after, current), laterMonthWords(monthText(after))});
    }
  } else {
    copy = allTimeCopy();
    listing.path = rankingAddress(paths::kIndex);
  }
  listing.heading = std::move(copy.heading);
  listing.intro = std::move(copy.intro);
  Page page = pageOf(store, slice);
  listing.entries = std::move(page.entries);
  listing.previous = page.previous;
  listing.next = page.next;
  return sendHtml(status::kOk, listingHtml(frame, listing));
}

// How many entries stand above and below a name's best entry in a search.
constexpr int kAround = 5;

// The entries around a name's best entry, in JSON: asked alone, on the
// all-time board.
Response around(Store& store, const Frame& frame, const Request& request) {
  for (const char* other : {"board", "month", "after", "before"}) {
    if (fieldCount(request.query, other) > 0) {
      return refusal(frame, request, status::kBadRequest,
                     std::string("a search by name goes with no \"") + other + "\"");
    }
  }
  const std::string name = keptFormOf(parameter(request, "around"));
  if (name.empty())
    return refusal(frame, request, status::kBadRequest, "the name to find is empty");
  return sendJson(status::kOk, aroundJson(name, store.aroundName(name, kAround)));
}

Response entriesJson(Store& store, const Frame& frame, const Request& request) {
  if (fieldCount(request.query, "around") > 0) return around(store, frame, request);
  std::string fault;
  std::optional<Asked> asked = askedOf(request.query, secondsNow(), fault);
  if (!asked) return refusal(frame, request, status::kBadRequest, fault);
  Page page = pageOf(store, asked->slice);
  return sendJson(status::kOk, listingJson(page.entries, page.previous, page.next));
}

// One entry by its number, in JSON, with its record when it was replayed.
Response entryById(Store& store, const Frame& frame, const Request& request,
                   std::string_view digits) {
  const std::optional<std::int64_t> id = entryNumberOf(digits);
  std::optional<Entry> entry;
  if (id) entry = store.find(*id);
  if (!entry) return refusal(frame, request, status::kNotFound, "no entry has this number");
  return sendJson(status::kOk, foundEntryJson(*entry));
}

// An entry's game page, made once (GamePages). The store is asked first, so
// a removed entry's page is never served; the page's ETag answers a client
// that has it with 304. A game not made within the wait is answered 503.
Response game(Store& store, GamePages& pages, Log& log, const Frame& frame,
              const Request& request) {
  const std::optional<std::int64_t> id =
      entryNumberOf(std::string_view(request.path).substr(kRankingRoot.size() + paths::kGames.size()));
  std::optional<Entry> entry;
  if (id) entry = store.find(*id);
  if (!entry || entry->proof != Proof::replayed) {
    if (id) pages.forget(*id);
    return refusal(frame, request, status::kNotFound, "no replayed entry has this number");
  }
  const std::shared_ptr<const KeptGame> made = pages.pagesOf(*entry);
  if (!made) {
    log.busy(Work::gamePage);
    return busyRefusal(frame, request);
  }
  const std::optional<std::size_t> asked = gamePageOf(request);
  if (!asked || *asked > made->pages.size()) {
    const std::size_t count = made->pages.size();
    return refusal(frame, request, status::kNotFound,
                   count == 1 ? "this game has one page"
                              : "this game has pages 1 to " + std::to_string(count));
  }
  const std::size_t page = *asked;
  const std::string& tag = made->tags[page - 1];
  if (holdsTag(request, tag)) {
    Response response = send(status::kNotModified, {}, kHtml, kGamePageCache);
    setHeader(response, "ETag", tag);
    return response;
  }
  // Sent from the kept page itself, which the answer holds until it has left.
  Response response = send(status::kOk, {}, kHtml, kGamePageCache);
  response.kept = made->pages[page - 1];
  setHeader(response, "ETag", tag);
  return response;
}

// The ranking's root: the folder without its slash, and itself.
bool isRoot(std::string_view path) {
  return path == kRankingRoot || path == kRankingRoot.substr(0, kRankingRoot.size() - 1);
}

// The name under the root; empty for another address.
std::string_view nameOf(const std::string& path) {
  return path.starts_with(kRankingRoot) ? std::string_view(path).substr(kRankingRoot.size()) : "";
}

// The answers made without the store or a replay.
std::optional<Response> quickRoute(const Ranking& ranking, const Request& request) {
  const Frame& frame = ranking.frame;
  const std::string& path = request.path;
  if (isRoot(path)) return redirect(rankingAddress(paths::kIndex));
  const std::string_view name = nameOf(path);
  if (name == paths::kExtra.substr(0, paths::kExtra.size() - 1)) {
    return redirect(rankingAddress(paths::kExtra));
  }
  if (name == paths::kEnter) return sendHtml(status::kOk, enterHtml(frame));
  if (name == paths::kStyleSheetFile) return send(status::kOk, std::string(kStyleSheet), kCss);
  if (name == paths::kOpenApi) return sendJson(status::kOk, std::string(openApiDescription()));
  // /healthz from the probe's last answer, which never waits for the store.
  if (path == kHealth && ranking.health) return healthAnswer(*ranking.health);
  return std::nullopt;
}

Response route(Ranking& ranking, const Request& request) {
  if (std::optional<Response> quick = quickRoute(ranking, request)) return std::move(*quick);
  const Frame& frame = ranking.frame;
  const std::string& path = request.path;
  const std::string_view name = nameOf(path);
  if (name == paths::kIndex) return listing(ranking.store, frame, request, false);
  if (name == paths::kExtra) return listing(ranking.store, frame, request, true);
  if (name == paths::kClaims) return listing(ranking.store, frame, request, false, true);
  if (name == paths::kSearch) {
    const std::string asked = keptFormOf(parameter(request, "name"));
    return sendHtml(status::kOk,
                    searchHtml(frame, asked, ranking.store.aroundName(asked, kAround)));
  }
  if (name.starts_with(paths::kGames)) {
    return game(ranking.store, ranking.pages, ranking.log, frame, request);
  }
  if (name == paths::kEntriesJson) return entriesJson(ranking.store, frame, request);
  if (name.starts_with(paths::kEntryFolder) && name.ends_with(paths::kJsonEnding)) {
    return entryById(
        ranking.store, frame, request,
        name.substr(paths::kEntryFolder.size(),
                    name.size() - paths::kEntryFolder.size() - paths::kJsonEnding.size()));
  }
  // 200 while the store can take entries, 503 while it cannot: a balancer
  // in front of several servers sends requests only to those that answer 200
  // here. The store's own words, which may name the database's host, go to
  // the log alone.
  if (path == kHealth) {
    try {
      ranking.store.check();
    } catch (const StoreError& error) {
      ranking.log.storeFailure(error.what());
      Response response =
          send(status::kUnavailable, "the ranking cannot take entries just now\n", kPlainText);
      setHeader(response, "Retry-After", std::to_string(kRetryAfterSeconds));
      return response;
    }
    return send(status::kOk, "the ranking is served\n", kPlainText);
  }
  if (name == paths::kEntries) return enter(ranking, request);
  return refusal(frame, request, status::kNotFound, "there is no such page here");
}

// The answer kept for `request` when one stands, sent without the store;
// nothing sends the request on to be made. While the boards cannot be
// vouched for (the store's generations unread for too long, or the health
// probe finding the store down), or the client's cookie names a change this
// server has not seen, nothing is looked up.
std::optional<Response> keptAnswer(Ranking& ranking, const Request& request) {
  if (ranking.kept == nullptr || ranking.watch == nullptr) return std::nullopt;
  const std::int64_t now = secondsNow();
  const std::optional<KeptKey> key = keptKeyOf(request, now);
  if (!key) return std::nullopt;
  if (!ranking.watch->current() || (ranking.health != nullptr && !ranking.health->state().ok) ||
      ranking.watch->behind(request, key->boards)) {
    ranking.kept->missed();
    return std::nullopt;
  }
  const std::shared_ptr<const KeptAnswer> answer =
      ranking.kept->find(key->key, ranking.watch->epochs(), now);
  if (!answer) return std::nullopt;
  return responseOf(*answer, request);
}

// The answer to `request` made now, and kept when it is one that is: its
// boards' epochs are read before the store is asked, so a change that
// comes meanwhile leaves it stale at once. An answer made for a client whose
// cookie names a change not seen yet is sent, not kept.
Response madeAndKept(Ranking& ranking, const Request& request) {
  std::optional<KeptKey> key;
  if (ranking.kept != nullptr && ranking.watch != nullptr) key = keptKeyOf(request, secondsNow());
  if (!key) return route(ranking, request);
  const Epochs epochs = ranking.watch->epochs();
  const bool behind = ranking.watch->behind(request, key->boards);
  Response made = route(ranking, request);
  if (made.status != status::kOk) return made;
  if (key->cache != nullptr) setHeader(made, "Cache-Control", key->cache);
  std::erase_if(made.headers, [](const Field& header) { return header.name == "ETag"; });
  std::shared_ptr<const std::string> bytes =
      made.kept ? std::move(made.kept) : std::make_shared<const std::string>(std::move(made.body));
  const std::shared_ptr<const KeptAnswer> answer =
      keptAnswerOf(std::move(bytes), std::move(made.headers), epochs, key->boards, key->until);
  if (!behind) ranking.kept->keep(key->key, answer);
  return responseOf(*answer, request);
}

}  // namespace

bool isRankingPath(std::string_view path) {
  return path == kHealth || isRoot(path) || path.starts_with(kRankingRoot);
}

std::optional<Response> admitRanking(Ranking& ranking, const Request& request) {
  const Frame& frame = ranking.frame;
  const bool entries = request.path == rankingAddress(paths::kEntries);
  const bool allowed =
      entries ? request.method == "POST" : request.method == "GET" || request.method == "HEAD";
  if (!allowed) {
    Response response = refusal(
        frame, request, status::kNotAllowed,
        "this address takes " + std::string(entries ? "POST" : "GET") + ", not " + request.method);
    setHeader(response, "Allow", entries ? "POST" : "GET, HEAD");
    return response;
  }
  if (!entries) return std::nullopt;
  if (const std::optional<std::string> fault = crossSiteFault(request)) {
    ranking.log.refused(status::kForbidden, *fault);
    return refusal(frame, request, status::kForbidden, *fault);
  }
  const std::optional<std::string_view> type = headerOf(request, "Content-Type");
  const std::string media = type ? mediaTypeOf(*type) : std::string();
  if (media != "application/json" && media != "multipart/form-data") {
    const std::string words =
        "an entry is sent as application/json or as a multipart/form-data form, not as \"" + media +
        "\"";
    ranking.log.refused(status::kUnsupportedType, words);
    return refusal(frame, request, status::kUnsupportedType, words);
  }
  return std::nullopt;
}

std::optional<Response> quickRanking(Ranking& ranking, const Request& request) {
  try {
    if (std::optional<Response> quick = quickRoute(ranking, request)) return quick;
    return keptAnswer(ranking, request);
  } catch (const std::exception&) {
    return std::nullopt;  // answerRanking answers it, or says why not
  }
}

Response answerRanking(Ranking& ranking, const Request& request) {
  const Frame& frame = ranking.frame;
  try {
    return madeAndKept(ranking, request);
  } catch (const UnknownOutcome& error) {
    // Sent again, a game kept after all is answered with its entry (409).
    ranking.log.storeFailure(error.what());
    Response response = refusal(frame, request, status::kUnavailable,
                                 "the ranking could not tell whether this entry was kept; send it "
                                 "again, and an entry kept already is named");
    setHeader(response, "Retry-After", std::to_string(kRetryAfterSeconds));
    return response;
  } catch (const StoreError& error) {
    ranking.log.storeFailure(error.what());
    Response response = refusal(frame, request, status::kUnavailable,
                                request.method == "POST" ? "the ranking cannot take entries just now"
                                                         : "the ranking cannot be reached just now");
    setHeader(response, "Retry-After", std::to_string(kRetryAfterSeconds));
    return response;
  } catch (const std::exception& error) {
    ranking.log.fault(error.what());
    return refusal(frame, request, status::kInternalError,
                   "the ranking could not serve this request");
  }
}

}  // namespace pakupaku::ranking
