/*
 * Builds the ranking's HTTP answers. Each one goes through send, which sets the type, the caching
 * and the security headers. A refusal takes its kind from the request: JSON for a .json address or
 * a non-form POST, an answer page for a form POST, and a message page otherwise.
 */
#include "ranking/reply.h"

#include "ranking/connection_limits.h"
#include "ranking/html.h"
#include "ranking/json.h"
#include "ranking/security_headers.h"

namespace pakupaku::ranking {

// setHeader replaces any earlier header of the same name, so a caller may set Cache-Control,
// Location or ETag again afterwards without doubling it.
Response send(int status, std::string body, const char* type, const char* cache) {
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

Response redirect(const std::string& to) {
  Response response = send(status::kFound, {}, kPlainText);
  setHeader(response, "Location", to);
  return response;
}

bool isForm(const Request& request) {
  const std::optional<std::string_view> type = headerOf(request, "Content-Type");
  return type && mediaTypeOf(*type) == "multipart/form-data";
}

// A POST with no Content-Type at all is not a form, so it too is answered in JSON.
bool wantsJson(const Request& request) {
  return request.path.ends_with(".json") || (request.method == "POST" && !isForm(request));
}

// JSON is checked first, so a form POST to a .json address still gets JSON.
Response refusal(const Frame& frame, const Request& request, int status, const std::string& words,
                 const Entry* entry) {
  if (wantsJson(request)) return sendJson(status, errorJson(words, entry));
  if (request.method == "POST") return sendHtml(status, answerHtml(frame, words, entry));
  return sendHtml(status, messageHtml(frame, {"Not served", "表示できません"}, words));
}

std::string busyWords() {
  return "the ranking is busy replaying games; try again in " + std::to_string(kBusyRetry.count()) +
         " seconds";
}

// Retry-After gives the same kBusyRetry seconds that busyWords states.
Response busyRefusal(const Frame& frame, const Request& request) {
  Response response = refusal(frame, request, status::kUnavailable, busyWords());
  setHeader(response, "Retry-After", std::to_string(kBusyRetry.count()));
  return response;
}

}  // namespace pakupaku::ranking
