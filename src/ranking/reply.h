// How the ranking answers over HTTP: its statuses by name, its content types,
// an answer with its headers (type, caching, the security headers), and a
// refusal in the kind the request wants, JSON for scripts and a page for
// forms and browsers.
#pragma once

#include <string>

#include "ranking/html.h"
#include "ranking/request.h"
#include "ranking/store.h"

namespace pakupaku::ranking {

namespace status {
inline constexpr int kOk = 200;
inline constexpr int kCreated = 201;
inline constexpr int kFound = 302;
inline constexpr int kNotModified = 304;
inline constexpr int kBadRequest = 400;
inline constexpr int kForbidden = 403;
inline constexpr int kNotFound = 404;
inline constexpr int kNotAllowed = 405;
inline constexpr int kConflict = 409;
inline constexpr int kUnsupportedType = 415;
inline constexpr int kUnprocessable = 422;
inline constexpr int kTooMany = 429;
inline constexpr int kInternalError = 500;
inline constexpr int kUnavailable = 503;
}  // namespace status

inline constexpr const char* kHtml = "text/html; charset=utf-8";
inline constexpr const char* kJson = "application/json";
inline constexpr const char* kPlainText = "text/plain; charset=utf-8";
inline constexpr const char* kCss = "text/css; charset=utf-8";

// An answer of `type` with the ranking's security headers; nothing is cached
// unless `cache` says so.
Response send(int status, std::string body, const char* type, const char* cache = "no-store");
Response sendHtml(int status, std::string body);
Response sendJson(int status, std::string body);

// A 302 to `to`.
Response redirect(const std::string& to);

// Whether the request's body is a multipart form.
bool isForm(const Request& request);

// Whether the request wants its answer in JSON: an address ending in .json,
// or an entry posted other than by a form.
bool wantsJson(const Request& request);

// A refusal in the request's own kind: JSON for scripts, a page for forms
// and browsers; with `entry`, the entry the words name.
Response refusal(const Frame& frame, const Request& request, int status, const std::string& words,
                 const Entry* entry = nullptr);

// The words of a request that got no turn at the replays (turns.h), and its
// refusal: 503, with Retry-After saying when to come back.
std::string busyWords();
Response busyRefusal(const Frame& frame, const Request& request);

}  // namespace pakupaku::ranking
