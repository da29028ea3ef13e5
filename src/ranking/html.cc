// The pages share one frame (title, stylesheet, the links between the boards
// and the search form) and one table of entries.
#include "ranking/html.h"

#include "game/score_page.h"
#include "ranking/calendar.h"
#include "ranking/entry_text.h"
#include "ranking/names.h"
#include "ranking/paths.h"

namespace pakupaku::ranking {

const std::string_view kStyleSheet =
    "body{font-family:sans-serif;margin:1em auto;max-width:60em;padding:0 1em}"
    "table{border-collapse:collapse}th,td{padding:.2em .6em;border-bottom:1px solid #ccc}"
    "td.number{text-align:right}nav a{margin-right:1em}"
    "pre{background:#111;color:#eee;padding:.5em;overflow-x:auto}"
    "kbd{color:#8f8}.refused{color:#a00}nav a{display:inline-block}"
    "@media (max-width:40em){body{padding:0 .5em}h1{font-size:1.4em}table{font-size:.85em}"
    "th,td{padding:.2em .25em}}\n";

namespace {

std::string page(std::string_view title, const std::string& body) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  html += escapeHtml(title);
  html += "</title>\n<link rel=\"stylesheet\" href=\"";
  html += rankingAddress(paths::kStyleSheetFile);
  html += "\">\n</head>\n<body>\n<nav>";
  const auto navigation = [&](std::string address, std::string_view words) {
    html += "<a href=\"";
    html += escapeHtml(address);
    html += "\">";
    html += escapeHtml(words);
    html += "</a>";
  };
  navigation(rankingAddress(paths::kIndex), "All time");
  navigation(rankingAddress(paths::kIndex) + "?board=" + std::string(kMonthBoard), "This month");
  navigation(rankingAddress(paths::kExtra), std::to_string(kCongratulationScore) + " and above");
  navigation(rankingAddress(paths::kClaims),
             "Claims (" + std::string(proofName(Proof::passwordOnly)) + ")");
  navigation(rankingAddress(paths::kEnter), "Enter a score");
  html += "</nav>\n<form action=\"";
  html += rankingAddress(paths::kSearch);
  html +=
      "\" method=\"get\"><label>Name "
      "<input name=\"name\" required></label> <button>Find</button></form>\n<h1>";
  html += escapeHtml(title);
  html += "</h1>\n" + body + "</body>\n</html>\n";
  return html;
}

std::string cell(std::string_view text, bool number = false) {
  return std::string(number ? "<td class=\"number\">" : "<td>") + escapeHtml(text) + "</td>";
}

std::string proofCell(const Entry& entry) {
  if (entry.proof != Proof::replayed) return cell(proofName(entry.proof));
  std::string html = "<td><a href=\"";
  html += rankingAddress(paths::kGames);
  html += std::to_string(entry.id);
  html += "\">";
  html += proofName(entry.proof);
  return html + "</a></td>";
}

std::string table(const std::vector<Entry>& entries, std::int64_t marked = 0) {
  if (entries.empty()) return "<p>No entries.</p>\n";
  std::string html =
      "<table>\n<tr><th>Rank</th><th>Name</th><th>Score</th><th>Date in the game</th>"
      "<th>Proof</th><th>Entered</th></tr>\n";
  for (const Entry& entry : entries) {
    html += entry.id == marked ? "<tr id=\"found\"><td class=\"number\"><strong>"
                               : "<tr><td class=\"number\">";
    html += entry.rank > 0 ? std::to_string(entry.rank) : "—";
    html += entry.id == marked ? "</strong></td>" : "</td>";
    html += cell(entry.name) + cell(std::to_string(entry.score), true) +
            cell(gameDate(entry).value_or("—")) + proofCell(entry) + cell(dayOf(entry.entered)) +
            "</tr>\n";
  }
  return html + "</table>\n";
}

// `text` as one value of an address's query: letters, digits and -._~ as
// they are, every other byte as %XX.
std::string queryValue(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  for (char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      encoded += character;
    } else {
      encoded += '%';
      encoded += kDigits[byte >> 4];
      encoded += kDigits[byte & 0xfu];
    }
  }
  return encoded;
}

std::string link(std::string_view address, std::string_view words) {
  return "<a href=\"" + escapeHtml(address) + "\">" + escapeHtml(words) + "</a>";
}

}  // namespace

std::string escapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char character : text) {
    switch (character) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += character;
    }
  }
  return escaped;
}

std::string listingHtml(const Listing& listing) {
  std::string body = listing.intro.empty() ? "" : "<p>" + escapeHtml(listing.intro) + "</p>\n";
  body += table(listing.entries);
  std::string links;
  if (listing.previous) {
    links += link(listing.path + "?" + listing.query + "before=" + cursorText(*listing.previous),
                  "Previous " + std::to_string(kPageSize));
  }
  if (listing.next) {
    if (!links.empty()) links += " ";
    links += link(listing.path + "?" + listing.query + "after=" + cursorText(*listing.next),
                  "Next " + std::to_string(kPageSize));
  }
  if (!links.empty()) body += "<p>" + links + "</p>\n";
  return page(listing.heading, body);
}

std::string searchHtml(std::string_view name, const std::vector<Entry>& entries) {
  if (entries.empty()) {
    return page("Name search", "<p>No entry has the name “" + escapeHtml(name) + "”.</p>\n");
  }
  std::int64_t best = 0;
  for (const Entry& entry : entries) {
    if (entry.name == name) {
      best = entry.id;
      break;
    }
  }
  // The best entry of the name is the first of that name in rank order.
  return page("Name search", "<p>The best entry of “" + escapeHtml(name) +
                                 "”, with the entries just above and below it.</p>\n" +
                                 table(entries, best));
}

std::string readHtml(std::string_view shown, std::string_view typed) {
  std::string html = escapeHtml(shown);
  if (!typed.empty()) {
    html += "<kbd>";
    html += escapeHtml(typed);
    html += "</kbd>";
  }
  return html;
}

std::string weekHtml(int number, std::string_view reads, bool continued) {
  const std::string week = std::to_string(number);
  std::string html = "<section>\n<h2>Week ";
  html += week;
  html += continued ? ", continued" : "";
  html += " <span lang=\"ja\">第";
  html += week;
  html += continued ? "週（続き）" : "週";
  html += "</span></h2>\n<pre>";
  html += reads;
  return html + "</pre>\n</section>\n";
}

std::string gameHtml(const Entry& entry, const GamePart& part) {
  std::string body =
      "<table>\n<tr><th>Name</th><th>Score</th><th>Date in the game</th><th>Entered</th></tr>\n"
      "<tr>" +
      cell(entry.name) + cell(std::to_string(entry.score), true) +
      cell(gameDate(entry).value_or("—")) + cell(dayOf(entry.entered)) + "</tr>\n</table>\n";
  body +=
      "<p>The game replayed from its record, as the console showed it, a week at a time. What "
      "each of the game's reads took follows the prompt it answered, marked. A game typed at a "
      "terminal reads a line at a time; one fed from a file or a pipe takes in many lines at "
      "once.</p>\n";
  std::string links;
  if (part.count > 1) {
    const std::string address = rankingAddress(paths::kGames) + std::to_string(entry.id) + "?page=";
    links = "<p>Page " + std::to_string(part.number) + " of " + std::to_string(part.count);
    if (part.number > 1) {
      links += " " + link(address + std::to_string(part.number - 1), "Previous page");
    }
    if (part.number < part.count) {
      links += " " + link(address + std::to_string(part.number + 1), "Next page");
    }
    links += "</p>\n";
  }
  body += links + part.screens + links;
  std::string title = "The game of “" + entry.name + "”";
  if (part.count > 1) {
    title += ", page " + std::to_string(part.number) + " of " + std::to_string(part.count);
  }
  return page(title, body);
}

std::string enterHtml() {
  const std::string longest = std::to_string(kLongestName);
  const std::string name = "<p><label>Name (1 to " + longest +
                           " characters) <input name=\"name\" required "
                           "maxlength=\"" +
                           longest + "\"></label></p>\n";
  std::string body =
      "<p>A record of a game is replayed by the game itself, and its best score goes to the "
      "ranking (“";
  body += proofName(Proof::replayed);
  body +=
      "”). A game is entered once, whatever name it is sent under. To keep a "
      "record at the console, start the game with <kbd>pakupaku --record game.rec</kbd> and "
      "play; the file <kbd>game.rec</kbd> then holds every answer the game took. A game cleared "
      "in the web page is entered from the page itself.</p>\n"
      "<p>A saved high-score page, or a score with its password, proves nothing more than the "
      "password, which anyone can make: it goes to the ";
  body += link(rankingAddress(paths::kClaims), "claims board");
  body += " (“";
  body += proofName(Proof::passwordOnly);
  body += "”), apart from the ranking, and a name claims a score once.</p>\n";
  auto form = [&](std::string_view heading, std::string_view fields) {
    body += "<section>\n<h2>";
    body += heading;
    body += "</h2>\n<form action=\"";
    body += rankingAddress(paths::kEntries);
    body += "\" method=\"post\" enctype=\"multipart/form-data\">\n";
    body += name;
    body += fields;
    body += "<p><button>Enter</button></p>\n</form>\n</section>\n";
  };
  form("A record of the game (pakupaku --record FILE): the ranking",
       "<p><label>Record <input type=\"file\" name=\"record\" required></label></p>\n");
  form("A saved high-score page (" + std::string(kPageFileName.onDisk) + "): the claims board",
       "<p><label>Page <input type=\"file\" name=\"page\" required></label></p>\n");
  form("A score and its password: the claims board",
       "<p><label>Score <input name=\"score\" inputmode=\"numeric\" required></label> "
       "<label>Password <input name=\"password\" required></label></p>\n");
  return page("Enter a score", body);
}

std::string answerHtml(std::string_view words, const Entry* entry) {
  std::string body;
  if (!words.empty()) body += "<p class=\"refused\">" + escapeHtml(words) + "</p>\n";
  if (entry && words.empty()) {
    body += entry->proof == Proof::replayed
                ? "<p>Your game was replayed and entered in the " +
                      link(rankingAddress(paths::kIndex), "ranking") + ".</p>\n"
                : "<p>Your score was entered on the " +
                      link(rankingAddress(paths::kClaims), "claims board") +
                      ", apart from the ranking: its password proves no game.</p>\n";
  }
  if (entry) {
    body += table({*entry});
    body += entry->proof == Proof::replayed
                ? "<p>" +
                      link(rankingAddress(paths::kSearch) + "?name=" + queryValue(entry->name),
                           "See it among its neighbours") +
                      "</p>\n"
                : std::string();
  }
  return page(entry && words.empty() ? "Entered" : "Not entered", body);
}

std::string messageHtml(std::string_view title, std::string_view words) {
  return page(title, "<p>" + escapeHtml(words) + "</p>\n");
}

}  // namespace pakupaku::ranking
