// The JSON of the ranking: an entry as listed or as found by its id, a
// listing with its cursors, a name's neighbours, an error's words, and the
// entry a script submits. nlohmann-json reads it all, and escapes the text
// written (json.cc writes the rest straight into the answer, a page of
// entries costing no more than its HTML).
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

// One entry asked for by its id: as entryJson, and for a replayed entry its
// record's bytes in base64 as "record".
std::string foundEntryJson(const Entry& entry);

// {"entries": [...], "previous": CURSOR or null, "next": CURSOR or null}: a
// page of a board, with the places to go up and down from.
std::string listingJson(const std::vector<Entry>& entries, const std::optional<Cursor>& previous,
                        const std::optional<Cursor>& next);

// {"name", "entries": [...], "best": ID or null}: the entries around the best
// entry of a name, and that entry's id.
std::string aroundJson(const std::string& name, const std::vector<Entry>& entries);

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
