// The JSON of the ranking: an entry as listed, a listing with its next
// cursor, an error's words, and the entry a script submits. nlohmann-json
// reads and writes it all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ranking/store.h"
#include "ranking/submission.h"

namespace pakupaku::ranking {

// {"id", "rank", "name", "score", "date", "password", "proof", "board",
// "entered"}: "board" is "all" for a replayed game, "password" for a claim.
std::string entryJson(const Entry& entry);

// {"entries": [...], "next": CURSOR or null}
std::string listingJson(const std::vector<Entry>& entries, const std::optional<Cursor>& next);

// {"error": words}, with the first entry when the words name one.
std::string errorJson(const std::string& words, const Entry* entry = nullptr);

// The submission a JSON body holds: {"name", "record"}, {"name", "page"} (each
// in base64) or {"name", "score", "password"}. `fault` says why there is none.
struct JsonSubmission {
  std::optional<Submission> submission;
  std::string fault;
};
JsonSubmission submissionOfJson(const std::string& body);

}  // namespace pakupaku::ranking
