// Each route reads its request through cpp-httplib (the query, the form's
// parts, the body) and answers in HTML or JSON. A store that fails answers
// 503 with its words, and the server goes on serving.
#include "ranking/routes.h"

#include <httplib.h>

#include <charconv>

#include "game/score_page.h"
#include "ranking/calendar.h"
#include "ranking/entry_text.h"
#include "ranking/html.h"
#include "ranking/json.h"
#include "ranking/names.h"
#include "ranking/submission.h"

namespace pakupaku::ranking {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json";
// A game page never changes: caches may keep it a day, and ask again with its
// ETag.
constexpr const char* kGamePageCache = "public, max-age=86400";

// Statuses by name.
constexpr int kCreated = 201;
constexpr int kNotModified = 304;
constexpr int kBadRequest = 400;
constexpr int kNotFound = 404;
constexpr int kConflict = 409;
constexpr int kTooLarge = 413;
constexpr int kUnprocessable = 422;
constexpr int kTooMany = 429;
constexpr int kUnavailable = 503;

void send(httplib::Response& response, int status, const std::string& body, const char* type,
          const char* cache = "no-store") {
  response.status = status;
  response.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("Referrer-Policy", "no-referrer");
  response.set_header("Cache-Control", cache);
  response.set_content(body, type);
}

void sendHtml(httplib::Response& response, int status, const std::string& body) {
  send(response, status, body, kHtml);
}

void sendJson(httplib::Response& response, int status, const std::string& body) {
  send(response, status, body, kJson);
}

bool wantsJson(const httplib::Request& request) {
  return request.path.ends_with(".json") ||
         (request.method == "POST" && !request.is_multipart_form_data());
}

// A refusal in the request's own kind: JSON for scripts, a page for forms.
void refuse(const httplib::Request& request, httplib::Response& response, int status,
            const std::string& words, const Entry* entry = nullptr) {
  if (wantsJson(request)) {
    sendJson(response, status, errorJson(words, entry));
  } else if (request.method == "POST") {
    sendHtml(response, status, answerHtml(words, entry));
  } else {
    sendHtml(response, status, messageHtml("Not served", words));
  }
}

// The slice a request asks for: its board, its cursor. Nothing, with
// `fault` set, when the query is wrong.
std::optional<Slice> sliceOf(const httplib::Request& request, std::string& fault) {
  Slice slice;
  slice.now = secondsNow();
  const std::string board = request.get_param_value("board");
  if (board == "month") {
    slice.board = Board::thisMonth;
  } else if (!board.empty() && board != "all") {
    fault = "the board \"" + board + "\" is neither \"all\" nor \"month\"";
    return std::nullopt;
  }
  for (const char* side : {"after", "before"}) {
    if (!request.has_param(side)) continue;
    const std::string text = request.get_param_value(side);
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

void listing(Store& store, const httplib::Request& request, httplib::Response& response,
             bool extra) {
  std::string fault;
  std::optional<Slice> slice = sliceOf(request, fault);
  if (!slice) return refuse(request, response, kBadRequest, fault);
  Listing listing;
  if (extra) {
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
  sendHtml(response, 200, listingHtml(listing));
}

void entriesJson(Store& store, const httplib::Request& request, httplib::Response& response) {
  std::string fault;
  std::optional<Slice> slice = sliceOf(request, fault);
  if (!slice) return refuse(request, response, kBadRequest, fault);
  if (slice->before) return refuse(request, response, kBadRequest, "the listing goes by \"after\"");
  Page page = pageOf(store, *slice);
  sendJson(response, 200, listingJson(page.entries, page.next));
}

// The submission a form holds: a name, then a record file, a page file, or a
// score and a password.
std::optional<Submission> submissionOfForm(const httplib::Request& request, std::string& fault) {
  auto field = [&](const char* name) -> const httplib::MultipartFormData* {
    if (request.files.count(name) != 1) return nullptr;
    return &request.files.find(name)->second;
  };
  Submission submission;
  const auto* name = field("name");
  if (!name) {
    fault = "the form has no name";
    return std::nullopt;
  }
  submission.name = name->content;
  const auto* record = field("record");
  const auto* page = field("page");
  const auto* score = field("score");
  const auto* password = field("password");
  if ((record != nullptr) + (page != nullptr) + (score != nullptr || password != nullptr) != 1) {
    fault = "the form gives one of a record, a page, or a score with its password";
    return std::nullopt;
  }
  if (record || page) {
    submission.kind = record ? Submission::Kind::record : Submission::Kind::page;
    submission.bytes = (record ? record : page)->content;
  } else {
    if (!score || !password) {
      fault = "the form gives a score without its password, or a password without its score";
      return std::nullopt;
    }
    submission.kind = Submission::Kind::scoreAndPassword;
    submission.score = score->content;
    submission.password = password->content;
  }
  return submission;
}

// The address an entry counts against: the peer's own, or, behind a trusted
// proxy, the last address of X-Forwarded-For, which that proxy appended (any
// before it came from the client, who may have made them up). A request
// without the header counts against the peer.
std::string clientAddress(const httplib::Request& request, bool trustProxy) {
  const char* const kForwarded = "X-Forwarded-For";
  const std::size_t headers = request.get_header_value_count(kForwarded);
  if (!trustProxy || headers == 0) return request.remote_addr;
  const std::string list = request.get_header_value(kForwarded, headers - 1);
  const std::size_t comma = list.rfind(',');
  const std::string last = comma == std::string::npos ? list : list.substr(comma + 1);
  const std::size_t first = last.find_first_not_of(" \t");
  if (first == std::string::npos) return request.remote_addr;
  return last.substr(first, last.find_last_not_of(" \t") + 1 - first);
}

void enter(Store& store, RateLimit& limit, bool trustProxy, const httplib::Request& request,
           httplib::Response& response) {
  const std::int64_t wait =
      limit.admit(clientAddress(request, trustProxy), RateLimit::Clock::now());
  if (wait > 0) {
    response.set_header("Retry-After", std::to_string(wait));
    return refuse(request, response, kTooMany,
                  "too many entries from this address in a minute; try again in " +
                      std::to_string(wait) + " seconds");
  }
  std::string fault;
  std::optional<Submission> submission;
  if (request.is_multipart_form_data()) {
    submission = submissionOfForm(request, fault);
  } else {
    JsonSubmission read = submissionOfJson(request.body);
    submission = std::move(read.submission);
    fault = std::move(read.fault);
  }
  if (!submission) return refuse(request, response, kBadRequest, fault);
  const Checked checked = checkSubmission(*submission);
  if (!checked.entry) return refuse(request, response, kUnprocessable, checked.refusal);
  const Added added = store.add(*checked.entry, secondsNow());
  if (added.existing) {
    return refuse(request, response, kConflict,
                  "this record was entered before, as entry " + std::to_string(added.entry.id) +
                      " under the name \"" + added.entry.name + "\"",
                  &added.entry);
  }
  if (wantsJson(request)) {
    sendJson(response, kCreated, entryJson(added.entry));
  } else {
    sendHtml(response, kCreated, answerHtml({}, &added.entry));
  }
}

// An entry's game page, made once (GamePages). The store is asked first, so
// a removed entry's page is never served; the page's ETag answers a client
// that has it with 304.
void game(Store& store, GamePages& pages, const httplib::Request& request,
          httplib::Response& response) {
  // The address holds 1 to 18 digits, which a long long always holds.
  const std::int64_t id = std::stoll(request.matches[1]);
  std::optional<Entry> entry = store.find(id);
  if (!entry || entry->proof != Proof::replayed) {
    pages.forget(id);
    return refuse(request, response, kNotFound, "no replayed entry has this number");
  }
  const std::shared_ptr<const MadeGame> made = pages.pagesOf(*entry);
  const std::string asked = request.has_param("page") ? request.get_param_value("page") : "1";
  std::size_t number = 0;
  const auto [end, fault] = std::from_chars(asked.data(), asked.data() + asked.size(), number);
  if (fault != std::errc() || end != asked.data() + asked.size() || number < 1 ||
      number > made->pages.size()) {
    const std::size_t count = made->pages.size();
    return refuse(request, response, kNotFound,
                  count == 1 ? "this game has one page"
                             : "this game has pages 1 to " + std::to_string(count));
  }
  const std::string& tag = made->tags[number - 1];
  response.set_header("ETag", tag);
  const std::string held = request.get_header_value("If-None-Match");
  if (held == "*" || held.find(tag) != std::string::npos) {
    response.status = kNotModified;
    response.set_header("Cache-Control", kGamePageCache);
    return;
  }
  send(response, 200, made->pages[number - 1], kHtml, kGamePageCache);
}

// What an error the library meets itself (a body too large, a request it
// cannot read, an address with no route) says.
std::string wordsOf(int status) {
  switch (status) {
    case kTooLarge:
      return "the request's body is larger than " + std::to_string(kLargestBody / 1024) + " KiB";
    case kNotFound:
      return "there is no such page here";
    case kBadRequest:
      return "the request cannot be read";
    default:
      return "the request was not served (HTTP status " + std::to_string(status) + ")";
  }
}

}  // namespace

void addRoutes(httplib::Server& server, Store& store, RateLimit& limit, GamePages& pages,
               bool trustProxy) {
  server.set_payload_max_length(kLargestBody);
  server.Get("/~hakoniwa/?", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/~hakoniwa/index.htm");
  });
  server.Get("/~hakoniwa/index.htm",
             [&store](const httplib::Request& request, httplib::Response& response) {
               listing(store, request, response, false);
             });
  server.Get("/~hakoniwa/extra", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/~hakoniwa/extra/");
  });
  server.Get("/~hakoniwa/extra/",
             [&store](const httplib::Request& request, httplib::Response& response) {
               listing(store, request, response, true);
             });
  server.Get("/~hakoniwa/search",
             [&store](const httplib::Request& request, httplib::Response& response) {
               const std::string name = keptFormOf(request.get_param_value("name"));
               constexpr int kAround = 5;
               sendHtml(response, 200, searchHtml(name, store.aroundName(name, kAround)));
             });
  server.Get(R"(/~hakoniwa/games/(\d{1,18}))",
             [&store, &pages](const httplib::Request& request, httplib::Response& response) {
               game(store, pages, request, response);
             });
  server.Get("/~hakoniwa/enter.htm", [](const httplib::Request&, httplib::Response& response) {
    sendHtml(response, 200, enterHtml());
  });
  server.Get("/~hakoniwa/ranking.css", [](const httplib::Request&, httplib::Response& response) {
    send(response, 200, std::string(kStyleSheet), "text/css; charset=utf-8");
  });
  server.Get("/~hakoniwa/entries.json",
             [&store](const httplib::Request& request, httplib::Response& response) {
               entriesJson(store, request, response);
             });
  // 200 while the store answers; a store that does not answers 503 with its
  // words, through the exception handler below. A balancer in front of
  // several servers sends requests only to those that answer 200 here.
  server.Get("/healthz", [&store](const httplib::Request&, httplib::Response& response) {
    store.check();
    send(response, 200, "the ranking is served\n", "text/plain; charset=utf-8");
  });
  server.Post("/~hakoniwa/entries",
              [&store, &limit, trustProxy](const httplib::Request& request,
                                           httplib::Response& response) {
                enter(store, limit, trustProxy, request, response);
              });
  server.set_exception_handler(
      [](const httplib::Request& request, httplib::Response& response, std::exception_ptr fault) {
        std::string words = "the ranking cannot be reached just now";
        try {
          std::rethrow_exception(fault);
        } catch (const StoreError& error) {
          words += ": ";
          words += error.what();
        } catch (...) {
        }
        refuse(request, response, kUnavailable, words);
      });
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request& request, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        refuse(request, response, response.status, wordsOf(response.status));
        return httplib::Server::HandlerResponse::Handled;
      }));
}

}  // namespace pakupaku::ranking
