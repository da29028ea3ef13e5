/*
 * Turns a listing's query fields into an Asked, and reads one page of a board from the store.
 * askedOf checks the board, then the month, then the cursors, and stops at the first wrong one
 * with words in `fault`. pageOf reads one entry more than a page to learn whether entries lie
 * beyond it, then gives the page its previous and next cursors.
 */
#include "ranking/listing_query.h"

#include "ranking/calendar.h"
#include "ranking/entry_text.h"

namespace pakupaku::ranking {
namespace {

// A field absent from the query reads as empty text.
std::string parameter(const std::vector<Field>& query, std::string_view name) {
  return std::string(fieldOf(query, name).value_or(""));
}

}  // namespace

std::optional<Asked> askedOf(const std::vector<Field>& query, std::int64_t now,
                             std::string& fault) {
  Asked asked;
  Slice& slice = asked.slice;
  slice.now = now;
  const std::string board = parameter(query, "board");
  if (board == kMonthBoard) {
    slice.board = Board::thisMonth;
  } else if (board == kClaimsBoard) {
    slice.board = Board::claims;
  } else if (!board.empty() && board != kAllBoard) {
    fault = "the board \"" + board + "\" is not \"";
    fault += kAllBoard;
    fault += "\", \"";
    fault += kMonthBoard;
    fault += "\" or \"";
    fault += kClaimsBoard;
    fault += "\"";
    return std::nullopt;
  }
  // Set before the month field is read so that a named month can be compared with the current one;
  // for example, a `now` in December 2026 gives 202612.
  if (slice.board == Board::thisMonth) asked.month = monthOf(slice.now);
  // The field's presence is counted, not its text, so an empty "month=" is still refused as not
  // YYYY-MM.
  if (fieldCount(query, "month") > 0) {
    const std::string text = parameter(query, "month");
    if (slice.board != Board::thisMonth) {
      fault = "a month is asked for with board=";
      fault += kMonthBoard;
      return std::nullopt;
    }
    const std::optional<std::int32_t> month = monthFromText(text);
    if (!month) {
      fault = "the month \"" + text + "\" is not YYYY-MM, from ";
      fault += monthText(kFirstMonth);
      return std::nullopt;
    }
    if (*month > asked.month) {
      fault = "the month " + text + " has not come yet";
      return std::nullopt;
    }
    // A named month equal to the current one changes nothing. An earlier one moves `now` to that
    // month's start so the store reads that month's board; for example, 2026-11 sets it to
    // 2026-11-01.
    if (*month < asked.month) {
      asked.archived = true;
      asked.month = *month;
      slice.now = startOfMonth(*month);
    }
  }
  // Both sides are parsed before the both-sides check, so a malformed cursor is reported first.
  for (const char* side : {"after", "before"}) {
    if (fieldCount(query, side) == 0) continue;
    const std::string text = parameter(query, side);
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
  return asked;
}

Page pageOf(Store& store, Slice slice) {
  slice.count = kPageSize + 1;
  Page page;
  page.entries = store.list(slice);
  const bool more = page.entries.size() > static_cast<std::size_t>(kPageSize);
  if (more) {
    // Read before a cursor, the extra entry is the front one, farthest from the cursor; otherwise
    // it is the back one.
    if (slice.before) {
      page.entries.erase(page.entries.begin());
    } else {
      page.entries.pop_back();
    }
  }
  if (page.entries.empty()) return page;
  const Cursor first{page.entries.front().score, page.entries.front().id};
  const Cursor last{page.entries.back().score, page.entries.back().id};
  // Going back, a page lies above only if the extra entry was found, and one always lies below,
  // the page the cursor came from. Going forward, a page lies above only when the page started
  // after a cursor.
  if (slice.before ? more : slice.after.has_value()) page.previous = first;
  if (slice.before || more) page.next = last;
  return page;
}

}  // namespace pakupaku::ranking
