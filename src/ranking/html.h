// The ranking's pages, in HTML: whole documents in UTF-8 that read without
// script, every text from an entry or a request escaped. The stylesheet is
// served from the server's own address, as its Content-Security-Policy
// allows nothing inline.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ranking/page_copy.h"
#include "ranking/store.h"

namespace pakupaku::ranking {

// The page's header: no script, nothing inline, forms and links only to the
// server itself.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
    "base-uri 'none'; frame-ancestors 'none'";

// The pages' stylesheet: the game page's look (ranking/look.h), then the
// ranking's own rules.
extern const std::string kStyleSheet;

// What every page's header offers besides the boards and the name search:
// a link to the game's page, when the server serves it beside the ranking.
struct Frame {
  bool game = false;
};

// `text` with &, <, >, " and ' written as character references.
std::string escapeHtml(std::string_view text);

// A link: where it leads, and its words.
struct Link {
  std::string address;
  std::string words;
};

// One page of a board: its entries, and links to the pages before and after.
struct Listing {
  Heading heading;
  std::string intro;  // a sentence above the table; may be empty
  std::string path;   // the page's own address
  std::string query;  // what the links keep of the address ("board=month&")
  std::vector<Entry> entries;
  std::optional<Cursor> previous;  // the first entry, when entries stand above it
  std::optional<Cursor> next;      // the last entry, when entries stand below it
  std::vector<Link> months;        // a month's board: to the months around it
};
std::string listingHtml(const Frame& frame, const Listing& listing);

// A name's best entry among its neighbours, or the words that none has it.
std::string searchHtml(const Frame& frame, std::string_view name, const std::vector<Entry>& entries);

// What one read of a replayed game showed and took, both already in UTF-8:
// the console's text up to the read, then the typed line, marked.
std::string readHtml(std::string_view shown, std::string_view typed);

// One week of a replayed game, numbered from 1, as one screen: its reads
// (made by readHtml), from the status screen that opens the week to the
// next one. A week too long for one page goes on in a further section,
// `continued`.
std::string weekHtml(int number, std::string_view reads, bool continued);

// One page of a replayed entry's game: some of its weeks (made by
// weekHtml), and links to the pages before and after. It states nothing
// that changes once the entry is kept (not its rank), so it can be kept.
struct GamePart {
  int number = 1;  // from 1
  int count = 1;
  std::string screens;
};
std::string gameHtml(const Frame& frame, const Entry& entry, const GamePart& part);

// The form that enters a score: a record, a saved high-score page, or a
// score with its password, each saying which board it goes to.
std::string enterHtml(const Frame& frame);

// What became of a score entered through the form: the entry, the board it
// went to and its rank there, or the words that say why it was refused.
std::string answerHtml(const Frame& frame, std::string_view words, const Entry* entry);

// A page of words alone, for a missing page or a request that is wrong.
std::string messageHtml(const Frame& frame, const Heading& heading, std::string_view words);

}  // namespace pakupaku::ranking
