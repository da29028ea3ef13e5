#include "ranking/kept_key.h"

#include <charconv>

#include "ranking/calendar.h"
#include "ranking/entry_text.h"
#include "ranking/kept_answers.h"
#include "ranking/listing_query.h"
#include "ranking/names.h"
#include "ranking/paths.h"

namespace pakupaku::ranking {
namespace {

// The key of a board's page under `route`: the board the page shows, its
// month and its place.
std::optional<KeptKey> listingKey(std::string_view route, const Request& request,
                                  std::int64_t now) {
  std::string fault;
  const std::optional<Asked> asked = askedOf(request.query, now, fault);
  if (!asked) return std::nullopt;
  const Slice& slice = asked->slice;
  KeptKey kept;
  kept.key = route;
  kept.key += "?board=";
  switch (slice.board) {
    case Board::allTime:
      kept.key += kAllBoard;
      kept.boards = drawn::kProved;
      break;
    case Board::thisMonth:
      kept.key += kMonthBoard;
      kept.key += "&month=";
      kept.key += monthText(asked->month);
      kept.boards = drawn::kProved;
      // Which month is this month, and so the page's links, end with it.
      kept.until = startOfMonth(monthAfter(monthOf(now)));
      break;
    case Board::claims:
      kept.key += kClaimsBoard;
      kept.boards = drawn::kClaims;
      break;
  }
  for (const auto& [side, cursor] : {std::pair{"&after=", slice.after}, {"&before=", slice.before}}) {
    if (!cursor) continue;
    kept.key += side;
    kept.key += cursorText(*cursor);
  }
  // The extra page and the claims' page show their own board whatever the
  // query says.
  if (route == paths::kExtra) kept.boards = drawn::kProved;
  if (route == paths::kClaims) kept.boards = drawn::kClaims;
  return kept;
}

// The key of a search by name on the all-time board; `what` is the route
// and the parameter that names it.
KeptKey searchKey(std::string_view what, std::string_view name) {
  KeptKey kept;
  kept.key = what;
  kept.key += keptFormOf(name);
  kept.boards = drawn::kProved;
  return kept;
}

}  // namespace

std::optional<std::int64_t> entryNumberOf(std::string_view digits) {
  long long id = 0;
  const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (digits.empty() || digits.size() > 18 || digits.front() < '0' || digits.front() > '9' ||
      fault != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return id;
}

std::optional<std::size_t> gamePageOf(const Request& request) {
  if (fieldCount(request.query, "page") == 0) return 1;
  const std::string_view asked = *fieldOf(request.query, "page");
  std::size_t page = 0;
  const auto [end, fault] = std::from_chars(asked.data(), asked.data() + asked.size(), page);
  if (fault != std::errc() || end != asked.data() + asked.size() || page < 1) return std::nullopt;
  return page;
}

std::optional<KeptKey> keptKeyOf(const Request& request, std::int64_t now) {
  if (request.method != "GET" && request.method != "HEAD") return std::nullopt;
  if (!request.path.starts_with(kRankingRoot)) return std::nullopt;
  const std::string_view name = std::string_view(request.path).substr(kRankingRoot.size());
  if (name == paths::kIndex || name == paths::kExtra || name == paths::kClaims) {
    return listingKey(name, request, now);
  }
  if (name == paths::kSearch) {
    return searchKey("search?name=", fieldOf(request.query, "name").value_or(""));
  }
  if (name == paths::kEntriesJson) {
    if (fieldCount(request.query, "around") == 0) return listingKey(name, request, now);
    for (const char* other : {"board", "month", "after", "before"}) {
      if (fieldCount(request.query, other) > 0) return std::nullopt;
    }
    KeptKey kept = searchKey("entries.json?around=", *fieldOf(request.query, "around"));
    if (kept.key.ends_with('=')) return std::nullopt;  // no name: refused
    return kept;
  }
  if (name.starts_with(paths::kEntryFolder) && name.ends_with(paths::kJsonEnding)) {
    const std::optional<std::int64_t> id =
        entryNumberOf(name.substr(paths::kEntryFolder.size(), name.size() -
                                                                  paths::kEntryFolder.size() -
                                                                  paths::kJsonEnding.size()));
    if (!id) return std::nullopt;
    // An entry's rank is on its own board, which may be either.
    KeptKey kept{std::string(paths::kEntryFolder), drawn::kBoth};
    kept.key += std::to_string(*id);
    kept.key += paths::kJsonEnding;
    return kept;
  }
  if (name.starts_with(paths::kGames)) {
    const std::optional<std::int64_t> id = entryNumberOf(name.substr(paths::kGames.size()));
    const std::optional<std::size_t> page = gamePageOf(request);
    if (!id || !page) return std::nullopt;
    // A game never changes, but its entry may be taken out.
    KeptKey kept{std::string(paths::kGames), drawn::kProved, 0, nullptr};
    kept.key += std::to_string(*id);
    kept.key += "?page=";
    kept.key += std::to_string(*page);
    return kept;
  }
  return std::nullopt;
}

}  // namespace pakupaku::ranking
