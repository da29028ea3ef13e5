/*
 * Turns entries, the store's answers and cursors into the words the pages and the JSON show, and
 * reads a cursor back from its text. cursorText writes a cursor as "score-id", and cursorOf splits
 * such text at its first dash and reads each half with readNumber.
 */
#include "ranking/entry_text.h"

#include <charconv>

namespace pakupaku::ranking {
namespace {

template <typename Number>
bool readNumber(std::string_view text, Number& value) {
  // A leading digit is required because from_chars would take a minus sign for a signed Number, so
  // "-5" is refused here; the end check then refuses trailing text, as in "4-2".
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  return fault == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string_view proofName(Proof proof) {
  return proof == Proof::replayed ? kReplayedWords : kPasswordOnlyWords;
}

std::optional<std::string_view> boardName(const Entry& entry) {
  if (!entry.listed) return std::nullopt;
  return entry.proof == Proof::replayed ? kAllBoard : kClaimsBoard;
}

std::optional<std::string> conflictWords(const Added& added, Proof proof) {
  const bool game = proof == Proof::replayed;
  // A bar is checked before an existing entry, so a barred key gets the removal words even when
  // `existing` is also set.
  if (added.barredAs != 0) {
    return std::string(game ? "this game" : "this claim") +
           " was removed from the ranking (it was entry " + std::to_string(added.barredAs) +
           ") and may not be entered again";
  }
  if (!added.existing) return std::nullopt;
  return std::string(game ? "this game was entered before" : "this score was claimed before") +
         ", as entry " + std::to_string(added.entry.id) + " under the name \"" + added.entry.name +
         "\"";
}

std::optional<std::string> gameDate(const Entry& entry) {
  // A year of 0 or below stands for a date the entry does not know.
  if (entry.year <= 0) return std::nullopt;
  return std::to_string(entry.year) + "年目 " + std::to_string(entry.month) + "月 " +
         std::to_string(entry.week) + "週目";
}

std::string cursorText(const Cursor& cursor) {
  return std::to_string(cursor.score) + "-" + std::to_string(cursor.id);
}

std::optional<Cursor> cursorOf(std::string_view text) {
  // Split at the first dash: "13-42" gives score 13 and id 42, while "13-4-2" fails because its
  // second half "4-2" is not read to its end.
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  Cursor cursor;
  if (!readNumber(text.substr(0, dash), cursor.score) ||
      !readNumber(text.substr(dash + 1), cursor.id)) {
    return std::nullopt;
  }
  return cursor;
}

}  // namespace pakupaku::ranking
