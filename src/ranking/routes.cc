// Each route reads its request (the query, the form's parts, the body) and
// answers in HTML or JSON.
#include "ranking/routes.h"

#include <charconv>
#include <chrono>
#include <memory>

#include "game/score_page.h"
#include "ranking/calendar.h"
#include "ranking/cross_site.h"
#include "ranking/entry_text.h"
#include "ranking/html.h"
#include "ranking/json.h"
#include "ranking/names.h"
#include "ranking/security_headers.h"
#include "ranking/submission.h"

namespace pakupaku::ranking {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json";
constexpr std::string_view kEntriesPath = "/~hakoniwa/entries";
constexpr std::string_view kGamesPath = "/~hakoniwa/games/";

// A game page never changes: caches may keep it a day, and ask again with its
// ETag.
constexpr const char* kGamePageCache = "public, max-age=86400";

// Statuses by name.
constexpr int kCreated = 201;
constexpr int kFound = 302;
constexpr int kNotModified = 304;
constexpr int kBadRequest = 400;
constexpr int kForbidden = 403;
constexpr int kNotFound = 404;
constexpr int kNotAllowed = 405;
constexpr int kConflict = 409;
constexpr int kUnsupportedType = 415;
constexpr int kUnprocessable = 422;
constexpr int kTooMany = 429;
constexpr int kInternalError = 500;
constexpr int kUnavailable = 503;

Response send(int status, std::string body, const char* type, const char* cache = "no-store") {
  Response response;
  response.status = status;
  response.body = std::move(body);
  setHeader(response, "Content-Type", type);
  setHeader(response, "Cache-Control", cache);
  addSecurityHeaders(response, Policy::ranking);
  return response;
}

Response sendHtml(int status, std::string body) { return send(status, std::move(body), kHtml); }

Response sendJson(int status, std::string body) { return send(status, std::move(body), kJson); }

Response redirect(const char* to) {
  Response response = send(kFound, {}, "text/plain; charset=utf-8");
  setHeader(response, "Location", to);
  return response;
}

bool isForm(const Request& request) {
  const std::optional<std::string_view> type = headerOf(request, "Content-Type");
  return type && mediaTypeOf(*type) == "multipart/form-data";
}

bool wantsJson(const Request& request) {
  return request.path.ends_with(".json") || (request.method == "POST" && !isForm(request));
}

std::string parameter(const Request& request, std::string_view name) {
  return std::string(fieldOf(request.query, name).value_or(""));
}

// The slice a request asks for: its board, its cursor. Nothing, with
// `fault` set, when the query is wrong.
std::optional<Slice> sliceOf(const Request& request, std::string& fault) {
  Slice slice;
  slice.now = secondsNow();
  const std::string board = parameter(request, "board");
  if (board == "month") {
    slice.board = Board::thisMonth;
  } else if (board == "password") {
    slice.board = Board::claims;
  } else if (!board.empty() && board != "all") {
    fault = "the board \"" + board + "\" is not \"all\", \"month\" or \"password\"";
    return std::nullopt;
  }
  for (const char* side : {"after", "before"}) {
    if (fieldCount(request.query, side) == 0) continue;
    const std::string text = parameter(request, side);
    const std::optional<Cursor> cursor = cursorOf(text);
    if (!cursor) {
      fault = std::string("the cursor \"") + text + "\" is not SCORE-ID";
      return std::nullopt;
    }
    (side[0] == 'a' ? slice.after : slice.before) = cursor;
  }
  if (slice.after && slice.before) {
    fault = "a page goes after one place or before one, not both";
    return std::nullopt;
  }
  return slice;
}

// One page of a slice, with whether entries stand above and below it: one
// more entry than a page is asked for in the direction of travel.
struct Page {
  std::vector<Entry> entries;
  std::optional<Cursor> previous;
  std::optional<Cursor> next;
};

Page pageOf(Store& store, Slice slice) {
  slice.count = kPageSize + 1;
  Page page;
  page.entries = store.list(slice);
  const bool more = page.entries.size() > static_cast<std::size_t>(kPageSize);
  if (more) {
    if (slice.before) {
      page.entries.erase(page.entries.begin());
    } else {
      page.entries.pop_back();
    }
  }
  if (page.entries.empty()) return page;
  const Cursor first{page.entries.front().score, page.entries.front().id};
  const Cursor last{page.entries.back().score, page.entries.back().id};
  if (slice.before ? more : slice.after.has_value()) page.previous = first;
  if (slice.before || more) page.next = last;
  return page;
}

Response listing(Store& store, const Request& request, bool extra, bool claims = false) {
  std::string fault;
  std::optional<Slice> slice = sliceOf(request, fault);
  if (!slice) return refusal(request, kBadRequest, fault);
  Listing listing;
  if (claims || (!extra && slice->board == Board::claims)) {
    slice->board = Board::claims;
    listing.heading = "Claimed scores";
    listing.intro = std::string(kClaimsWarning);
    listing.path = "/~hakoniwa/claims.htm";
  } else if (extra) {
    slice->board = Board::allTime;
    slice->lowestScore = kCongratulationScore;  // the score its page congratulates
    listing.heading = "1000点を超えた得点";
    listing.intro = "Every entry of 1000 points or more.";
    listing.path = "/~hakoniwa/extra/";
  } else {
    const bool month = slice->board == Board::thisMonth;
    listing.heading = month ? "得点ランキング: this month" : "得点ランキング: all time";
    listing.intro = month ? "The entries entered this month (UTC). Equal scores tie; the "
                            "earlier entry stands first."
                          : "Equal scores tie; the earlier entry stands first.";
    listing.path = "/~hakoniwa/index.htm";
    listing.query = month ? "board=month&" : "";
  }
  Page page = pageOf(store, *slice);
  listing.entries = std::move(page.entries);
  listing.previous = page.previous;
  listing.next = page.next;
  return sendHtml(200, listingHtml(listing));
}

Response entriesJson(Store& store, const Request& request) {
  std::string fault;
  std::optional<Slice> slice = sliceOf(request, fault);
  if (!slice) return refusal(request, kBadRequest, fault);
  if (slice->before) return refusal(request, kBadRequest, "the listing goes by \"after\"");
  Page page = pageOf(store, *slice);
  return sendJson(200, listingJson(page.entries, page.next));
}

// The submission a form holds: a name, then a record file, a page file, or a
// score and a password.
std::optional<Submission> submissionOfForm(const Request& request, std::string& fault) {
  auto field = [&](const char* name) -> std::optional<std::string_view> {
    if (fieldCount(request.form, name) != 1) return std::nullopt;
    return fieldOf(request.form, name);
  };
  Submission submission;
  const auto name = field("name");
  if (!name) {
    fault = "the form has no name";
    return std::nullopt;
  }
  submission.name = *name;
  const auto record = field("record");
  const auto page = field("page");
  const auto score = field("score");
  const auto password = field("password");
  if (record.has_value() + page.has_value() + (score || password) != 1) {
    fault = "the form gives one of a record, a page, or a score with its password";
    return std::nullopt;
  }
  if (record || page) {
    submission.kind = record ? Submission::Kind::record : Submission::Kind::page;
    submission.bytes = record ? *record : *page;
  } else {
    if (!score || !password) {
      fault = "the form gives a score without its password, or a password without its score";
      return std::nullopt;
    }
    submission.kind = Submission::Kind::scoreAndPassword;
    submission.score = *score;
    submission.password = *password;
  }
  return submission;
}

// The address an entry counts against: the peer's own, or, behind a trusted
// proxy, the last address of X-Forwarded-For, which that proxy appended (any
// before it came from the client, who may have made them up). A request
// without the header counts against the peer.
std::string clientAddress(const Request& request, bool trustProxy) {
  const char* const kForwarded = "X-Forwarded-For";
  if (!trustProxy || headerCount(request, kForwarded) == 0) return request.peer;
  const std::string_view list = headersOf(request, kForwarded).back();
  const std::size_t comma = list.rfind(',');
  const std::string_view last = comma == std::string_view::npos ? list : list.substr(comma + 1);
  const std::size_t first = last.find_first_not_of(" \t");
  if (first == std::string_view::npos) return request.peer;
  return std::string(last.substr(first, last.find_last_not_of(" \t") + 1 - first));
}

Response enter(Ranking& ranking, const Request& request) {
  auto refuse = [&](int status, const std::string& words, const Entry* entry = nullptr) {
    ranking.log.refused(status, words);
    return refusal(request, status, words, entry);
  };
  const std::int64_t wait =
      ranking.limit.admit(clientAddress(request, ranking.trustProxy), RateLimit::Clock::now());
  if (wait > 0) {
    Response response = refuse(kTooMany,
                               "too many entries from this address in a minute; try "
                               "again in " +
                                   std::to_string(wait) + " seconds");
    setHeader(response, "Retry-After", std::to_string(wait));
    return response;
  }
  std::string fault;
  std::optional<Submission> submission;
  if (isForm(request)) {
    submission = submissionOfForm(request, fault);
  } else {
    JsonSubmission read = submissionOfJson(request.body);
    submission = std::move(read.submission);
    fault = std::move(read.fault);
  }
  if (!submission) return refuse(kBadRequest, fault);
  const auto checking = std::chrono::steady_clock::now();
  const Checked checked = checkSubmission(*submission);
  if (submission->kind == Submission::Kind::record) {
    ranking.log.replayed(std::chrono::steady_clock::now() - checking);
  }
  if (!checked.entry) return refuse(kUnprocessable, checked.refusal);
  const Added added = ranking.store.add(*checked.entry, secondsNow());
  if (const std::optional<std::string> words = conflictWords(added, checked.entry->proof)) {
    return refuse(kConflict, *words, added.existing ? &added.entry : nullptr);
  }
  if (wantsJson(request)) return sendJson(kCreated, entryJson(added.entry));
  return sendHtml(kCreated, answerHtml({}, &added.entry));
}

// An entry's game page, made once (GamePages). The store is asked first, so
// a removed entry's page is never served; the page's ETag answers a client
// that has it with 304.
Response game(Store& store, GamePages& pages, const Request& request) {
  // The address holds 1 to 18 digits, which a long long always holds.
  const std::string_view digits = std::string_view(request.path).substr(kGamesPath.size());
  long long id = 0;
  const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  const bool number = !digits.empty() && digits.size() <= 18 && digits.front() != '-' &&
                      fault == std::errc() && end == digits.data() + digits.size();
  std::optional<Entry> entry;
  if (number) entry = store.find(id);
  if (!entry || entry->proof != Proof::replayed) {
    if (number) pages.forget(id);
    return refusal(request, kNotFound, "no replayed entry has this number");
  }
  const std::shared_ptr<const MadeGame> made = pages.pagesOf(*entry);
  const std::string asked =
      fieldCount(request.query, "page") > 0 ? parameter(request, "page") : std::string("1");
  std::size_t page = 0;
  const auto [pageEnd, pageFault] = std::from_chars(asked.data(), asked.data() + asked.size(), page);
  if (pageFault != std::errc() || pageEnd != asked.data() + asked.size() || page < 1 ||
      page > made->pages.size()) {
    const std::size_t count = made->pages.size();
    return refusal(request, kNotFound,
                   count == 1 ? "this game has one page"
                              : "this game has pages 1 to " + std::to_string(count));
  }
  const std::string& tag = made->tags[page - 1];
  const std::optional<std::string_view> held = headerOf(request, "If-None-Match");
  if (held && (*held == "*" || held->find(tag) != std::string_view::npos)) {
    Response response = send(kNotModified, {}, kHtml, kGamePageCache);
    setHeader(response, "ETag", tag);
    return response;
  }
  // Sent from the kept game itself, which the answer holds until it has left.
  Response response = send(200, {}, kHtml, kGamePageCache);
  response.kept = std::shared_ptr<const std::string>(made, &made->pages[page - 1]);
  setHeader(response, "ETag", tag);
  return response;
}

Response route(Ranking& ranking, const Request& request) {
  const std::string& path = request.path;
  if (path == "/~hakoniwa" || path == "/~hakoniwa/") return redirect("/~hakoniwa/index.htm");
  if (path == "/~hakoniwa/index.htm") return listing(ranking.store, request, false);
  if (path == "/~hakoniwa/extra") return redirect("/~hakoniwa/extra/");
  if (path == "/~hakoniwa/extra/") return listing(ranking.store, request, true);
  if (path == "/~hakoniwa/claims.htm") return listing(ranking.store, request, false, true);
  if (path == "/~hakoniwa/search") {
    constexpr int kAround = 5;
    const std::string name = keptFormOf(parameter(request, "name"));
    return sendHtml(200, searchHtml(name, ranking.store.aroundName(name, kAround)));
  }
  if (path.starts_with(kGamesPath)) return game(ranking.store, ranking.pages, request);
  if (path == "/~hakoniwa/enter.htm") return sendHtml(200, enterHtml());
  if (path == "/~hakoniwa/ranking.css") {
    return send(200, std::string(kStyleSheet), "text/css; charset=utf-8");
  }
  if (path == "/~hakoniwa/entries.json") return entriesJson(ranking.store, request);
  // 200 while the store can take entries, 503 while it cannot: a balancer
  // in front of several servers sends requests only to those that answer 200
  // here. The store's own words, which may name the database's host, go to
  // the log alone.
  if (path == "/healthz") {
    try {
      ranking.store.check();
    } catch (const StoreError& error) {
      ranking.log.storeFailure(error.what());
      return send(kUnavailable, "the ranking cannot take entries just now\n",
                  "text/plain; charset=utf-8");
    }
    return send(200, "the ranking is served\n", "text/plain; charset=utf-8");
  }
  if (path == kEntriesPath) return enter(ranking, request);
  return refusal(request, kNotFound, "there is no such page here");
}

}  // namespace

Response refusal(const Request& request, int status, const std::string& words, const Entry* entry) {
  if (wantsJson(request)) return sendJson(status, errorJson(words, entry));
  if (request.method == "POST") return sendHtml(status, answerHtml(words, entry));
  return sendHtml(status, messageHtml("Not served", words));
}

bool isRankingPath(std::string_view path) {
  return path == "/healthz" || path == "/~hakoniwa" || path.starts_with("/~hakoniwa/");
}

std::optional<Response> admitRanking(Ranking& ranking, const Request& request) {
  const bool entries = request.path == kEntriesPath;
  const bool allowed =
      entries ? request.method == "POST" : request.method == "GET" || request.method == "HEAD";
  if (!allowed) {
    Response response = refusal(
        request, kNotAllowed,
        "this address takes " + std::string(entries ? "POST" : "GET") + ", not " + request.method);
    setHeader(response, "Allow", entries ? "POST" : "GET, HEAD");
    return response;
  }
  if (!entries) return std::nullopt;
  if (const std::optional<std::string> fault = crossSiteFault(request)) {
    ranking.log.refused(kForbidden, *fault);
    return refusal(request, kForbidden, *fault);
  }
  const std::optional<std::string_view> type = headerOf(request, "Content-Type");
  const std::string media = type ? mediaTypeOf(*type) : std::string();
  if (media != "application/json" && media != "multipart/form-data") {
    const std::string words =
        "an entry is sent as application/json or as a multipart/form-data form, not as \"" + media +
        "\"";
    ranking.log.refused(kUnsupportedType, words);
    return refusal(request, kUnsupportedType, words);
  }
  return std::nullopt;
}

Response answerRanking(Ranking& ranking, const Request& request) {
  try {
    return route(ranking, request);
  } catch (const StoreError& error) {
    ranking.log.storeFailure(error.what());
    return refusal(request, kUnavailable,
                   request.method == "POST" ? "the ranking cannot take entries just now"
                                            : "the ranking cannot be reached just now");
  } catch (const std::exception& error) {
    ranking.log.fault(error.what());
    return refusal(request, kInternalError, "the ranking could not serve this request");
  }
}

}  // namespace pakupaku::ranking
