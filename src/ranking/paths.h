// Where the ranking's addresses live: one root, and each page's name under
// it. Every address the server answers or links to is built from these.
#pragma once

#include <string>
#include <string_view>

namespace pakupaku::ranking {

// The folder that holds every page of the ranking.
inline constexpr std::string_view kRankingRoot = "/~hakoniwa/";

// The operator's health check, outside the ranking's folder.
inline constexpr std::string_view kHealth = "/healthz";

// The names under the root.
namespace paths {
inline constexpr std::string_view kIndex = "index.htm";
inline constexpr std::string_view kExtra = "extra/";
inline constexpr std::string_view kClaims = "claims.htm";
inline constexpr std::string_view kEnter = "enter.htm";
inline constexpr std::string_view kSearch = "search";
inline constexpr std::string_view kStyleSheetFile = "ranking.css";
inline constexpr std::string_view kEntries = "entries";
inline constexpr std::string_view kEntriesJson = "entries.json";
inline constexpr std::string_view kGames = "games/";
// One entry's JSON is entries/ID.json.
inline constexpr std::string_view kEntryFolder = "entries/";
inline constexpr std::string_view kJsonEnding = ".json";
inline constexpr std::string_view kOpenApi = "openapi.json";
}  // namespace paths

// The root followed by `name`: rankingAddress(paths::kIndex) is the
// all-time board's address.
inline std::string rankingAddress(std::string_view name) {
  std::string address(kRankingRoot);
  address += name;
  return address;
}

}  // namespace pakupaku::ranking
