// The entry of a score, from a request to its answer: the address's limit,
// the form or the JSON read into a submission, its check, the store, and the
// answer (201 with the entry, or a refusal with words). It needs no socket:
// a plain Request and a store drive it.
#pragma once

#include <optional>
#include <string>

#include "ranking/request.h"
#include "ranking/routes.h"
#include "ranking/submission.h"

namespace pakupaku::ranking {

// The submission a multipart form holds: a name, then a record file, a page
// file, or a score and a password. Nothing, with `fault` set, when the form
// is wrong.
std::optional<Submission> submissionOfForm(const Request& request, std::string& fault);

// The address an entry counts against: the peer's own, or, with
// `trustProxy`, the last address of X-Forwarded-For.
std::string clientAddress(const Request& request, bool trustProxy);

// Enters the score `request` sends, and answers it.
Response enter(Ranking& ranking, const Request& request);

}  // namespace pakupaku::ranking
