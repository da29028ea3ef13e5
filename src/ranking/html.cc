// The pages share one frame (title, stylesheet, the links between the boards
// and the search form) and one table of entries.
#include "ranking/html.h"

#include "game/score_page.h"
#include "ranking/calendar.h"
#include "ranking/entry_text.h"
#include "ranking/look.h"
#include "ranking/names.h"
#include "ranking/paths.h"

namespace pakupaku::ranking {

// The game page's look, then what only the ranking's pages have: the header,
// the tables and game screens in the terminal's font (so that a full-width
// character takes two columns, as on the console), a game screen's 80
// columns fitted to a phone's width, and the table's least needed column
// left out there.
const std::string kStyleSheet = [] {
  // The shared look comes first, so that where a ranking rule below matches with the same
  // specificity, it wins by coming later in the sheet.
  std::string css(kSharedLook);
  css +=
      "body{max-width:62rem;margin:0 auto}"
      ".site{display:flex;flex-wrap:wrap;align-items:center;gap:.4rem 1.2rem;"
      "padding-bottom:.5rem;border-bottom:1px solid var(--rule)}"
      ".site nav{display:flex;flex-wrap:wrap;gap:.3rem 1rem}"
      ".site form{display:flex;flex-wrap:wrap;align-items:center;gap:.4rem}"
      ".site .game{font-weight:bold}h1{margin:.8rem 0}"
      "table,pre{font-family:";
  css += kConsoleFont;
  // The font rule that opened with "table,pre{font-family:" closes here. A screen's size is
  // min(1rem, (viewport − 2rem) / 41): on a 600px viewport with 16px rem, (600 − 32) / 41 ≈
  // 13.9px, which is under 1rem, so the text shrinks; on wide screens it stays at 1rem. The sixth
  // column hidden below 40rem is "Entered" in table(); the game page's table has four columns, so
  // nothing is hidden there.
  css +=
      "}.table{max-width:100%;overflow-x:auto}.table td:nth-child(2){overflow-wrap:anywhere}"
      "th{vertical-align:bottom}"
      "tr#found{background:var(--panel)}"
      "pre{background:var(--screen);color:var(--text);padding:.5em;line-height:1.2;"
      "font-size:min(1rem,calc((100vw - 2rem) / 41));overflow-x:auto}"
      "kbd{font-family:inherit;color:var(--typed)}.refused{color:var(--alarm)}"
      "section h2{margin:1.2rem 0 .3rem}"
      "@media (max-width:40rem){table{font-size:.8rem}th,td{padding:.2em .3em}"
      "th span{display:block}.table td:nth-child(2){min-width:4em}"
      ".table :is(th,td):nth-child(6){display:none}}\n";
  return css;
}();

namespace {

// English words, then the same in Japanese, as the game's page gives them.
std::string bilingual(std::string_view english, std::string_view japanese) {
  // Both languages are escaped here, so the result is markup: callers insert it raw and must pass
  // plain text, never text already escaped.
  std::string words = escapeHtml(english);
  words += " <span lang=\"ja\">";
  words += escapeHtml(japanese);
  return words + "</span>";
}

// The title is plain text, "english japanese", escaped once. `body` goes in as it is, so it must
// already be markup with every outside text escaped.
std::string page(const Frame& frame, const Heading& heading, const std::string& body) {
  std::string title = heading.english;
  title += " ";
  title += heading.japanese;
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  html += escapeHtml(title);
  html += "</title>\n<link rel=\"stylesheet\" href=\"";
  html += rankingAddress(paths::kStyleSheetFile);
  html += "\">\n</head>\n<body>\n<header class=\"site\">\n";
  if (frame.game) {
    html += "<a class=\"game\" href=\"/\">" + bilingual("Play the game", "ゲームで遊ぶ") + "</a>\n";
  }
  html += "<nav aria-label=\"Boards\">";
  // The address is escaped, but `words` is inserted raw, because each call passes bilingual()
  // markup.
  const auto navigation = [&](const std::string& address, const std::string& words) {
    html += "<a href=\"";
    html += escapeHtml(address);
    html += "\">";
    html += words;
    html += "</a>";
  };
  const std::string score = std::to_string(kCongratulationScore);
  navigation(rankingAddress(paths::kIndex), bilingual("All time", "全期間"));
  navigation(rankingAddress(paths::kIndex) + "?board=" + std::string(kMonthBoard),
             bilingual("This month", "今月"));
  navigation(rankingAddress(paths::kExtra), bilingual(score + " and above", score + "点以上"));
  // The English label carries the proof name shown in the table's Proof column, so the link and
  // the column use the same words.
  navigation(rankingAddress(paths::kClaims),
             bilingual("Claims (" + std::string(proofName(Proof::passwordOnly)) + ")", "自己申告"));
  navigation(rankingAddress(paths::kEnter), bilingual("Enter a score", "得点の登録"));
  html += "</nav>\n<form action=\"";
  html += rankingAddress(paths::kSearch);
  html += "\" method=\"get\"><label>" + bilingual("Name", "名前") +
          " <input name=\"name\" required></label> <button>" + bilingual("Find", "検索") +
          "</button></form>\n</header>\n<h1>";
  html += bilingual(heading.english, heading.japanese);
  html += "</h1>\n" + body + "</body>\n</html>\n";
  return html;
}

// Every cell's text is escaped. `number` only adds the class the shared look uses for figures.
std::string cell(std::string_view text, bool number = false) {
  return std::string(number ? "<td class=\"number\">" : "<td>") + escapeHtml(text) + "</td>";
}

// Only a replayed entry has a game page. Its link is the games address with the id appended
// directly; every other proof is plain text.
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
  // With no entries there are no column headers either, only a sentence in both languages.
  if (entries.empty()) return "<p>" + bilingual("No entries.", "まだ登録がありません。") + "</p>\n";
  std::string html =
      "<div class=\"table\"><table>\n<tr><th>" + bilingual("Rank", "順位") + "</th><th>" +
      bilingual("Name", "名前") + "</th><th>" + bilingual("Score", "得点") + "</th><th>" +
      bilingual("Date in the game", "ゲーム内の日付") + "</th><th>" + bilingual("Proof", "証明") +
      "</th><th>" + bilingual("Entered", "登録日") + "</th></tr>\n";
  for (const Entry& entry : entries) {
    // The row whose id equals `marked` gets id="found", which the stylesheet shades, and a bold
    // rank. With the default 0, a row is marked only if an entry's id is 0.
    html += entry.id == marked ? "<tr id=\"found\"><td class=\"number\"><strong>"
                               : "<tr><td class=\"number\">";
    // A rank of zero or below shows a dash instead of a number.
    html += entry.rank > 0 ? std::to_string(entry.rank) : "—";
    html += entry.id == marked ? "</strong></td>" : "</td>";
    // The column order (rank, name, score, game date, proof, entered) is what the stylesheet's
    // nth-child(2) and nth-child(6) rules rely on. Reordering the columns moves those rules onto
    // other columns.
    html += cell(entry.name) + cell(std::to_string(entry.score), true) +
            cell(gameDate(entry).value_or("—")) + proofCell(entry) + cell(dayOf(entry.entered)) +
            "</tr>\n";
  }
  return html + "</table></div>\n";
}

// `text` as one value of an address's query: letters, digits and -._~ as
// they are, every other byte as %XX.
std::string queryValue(std::string_view text) {
  // Each other byte is split into its high and low four bits. For example, a space (0x20) becomes
  // "%20", not "+", and the UTF-8 bytes 0xC3 0xA9 become "%C3%A9".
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

// Unlike the navigation links in page(), the words here are escaped, so they must be plain text.
std::string link(std::string_view address, std::string_view words) {
  return "<a href=\"" + escapeHtml(address) + "\">" + escapeHtml(words) + "</a>";
}

}  // namespace

std::string escapeHtml(std::string_view text) {
  std::string escaped;
  // The output is never shorter than the input, so its size is reserved up front. Bytes of
  // multi-byte UTF-8 are never one of the five characters, so they pass through unchanged.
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

std::string listingHtml(const Frame& frame, const Listing& listing) {
  std::string body = listing.intro.empty() ? "" : "<p>" + escapeHtml(listing.intro) + "</p>\n";
  if (!listing.months.empty()) {
    body += "<p class=\"months\">";
    for (const Link& month : listing.months) {
      // Comparing addresses puts a single space between month links and none before the first.
      if (&month != &listing.months.front()) body += " ";
      body += link(month.address, month.words);
    }
    body += "</p>\n";
  }
  body += table(listing.entries);
  std::string links;
  if (listing.previous) {
    // `query` is expected to be empty or to end in "&". For example, "board=month&" gives
    // "?board=month&before=…" on the same path. The cursor text goes in as cursorText writes it;
    // link() only escapes it for HTML.
    links += link(listing.path + "?" + listing.query + "before=" + cursorText(*listing.previous),
                  "Previous " + std::to_string(kPageSize));
  }
  if (listing.next) {
    if (!links.empty()) links += " ";
    links += link(listing.path + "?" + listing.query + "after=" + cursorText(*listing.next),
                  "Next " + std::to_string(kPageSize));
  }
  // The paragraph appears only when at least one direction has more entries.
  if (!links.empty()) body += "<p>" + links + "</p>\n";
  return page(frame, listing.heading, body);
}

std::string searchHtml(const Frame& frame, std::string_view name, const std::vector<Entry>& entries) {
  const Heading heading{"Name search", "名前で探す"};
  if (entries.empty()) {
    return page(frame, heading, "<p>No entry has the name “" + escapeHtml(name) + "”.</p>\n");
  }
  std::int64_t best = 0;
  for (const Entry& entry : entries) {
    // The comparison is byte for byte. If no entry carries exactly this name, `best` stays 0 and
    // no row is marked.
    if (entry.name == name) {
      best = entry.id;
      break;
    }
  }
  // The best entry of the name is the first of that name in rank order.
  return page(frame, heading, "<p>The best entry of “" + escapeHtml(name) +
                                 "”, with the entries just above and below it.</p>\n" +
                                 table(entries, best));
}

std::string readHtml(std::string_view shown, std::string_view typed) {
  // The console text is escaped, and the typed line is escaped inside a kbd, which the stylesheet
  // colours. An empty read adds no kbd.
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
  html += "</span></h2>\n<pre lang=\"ja\">";
  // `reads` goes in unescaped because readHtml has already escaped it. For example, week 3
  // continued is headed "Week 3, continued" and "第3週（続き）".
  html += reads;
  return html + "</pre>\n</section>\n";
}

std::string gameHtml(const Frame& frame, const Entry& entry, const GamePart& part) {
  // This table has neither rank nor proof, and its name cell is escaped like the board's.
  std::string body = "<div class=\"table\"><table>\n<tr><th>" + bilingual("Name", "名前") +
                     "</th><th>" + bilingual("Score", "得点") + "</th><th>" +
                     bilingual("Date in the game", "ゲーム内の日付") + "</th><th>" +
                     bilingual("Entered", "登録日") + "</th></tr>\n<tr>" + cell(entry.name) +
                     cell(std::to_string(entry.score), true) +
                     cell(gameDate(entry).value_or("—")) + cell(dayOf(entry.entered)) +
                     "</tr>\n</table></div>\n";
  if (frame.game) {
    // The game's page plays the record in its own terminal.
    body += "<p><a class=\"watch\" href=\"/?watch=" + std::to_string(entry.id) + "\">" +
            bilingual("Watch it played in the game", "ゲームで再生する") + "</a></p>\n";
  }
  body +=
      "<p>The game replayed from its record, as the console showed it, a week at a time. What "
      "each of the game's reads took follows the prompt it answered, marked. A game typed at a "
      "terminal reads a line at a time; one fed from a file or a pipe takes in many lines at "
      "once.</p>\n";
  std::string links;
  // Page links appear only for a game split across pages, and they are repeated above and below
  // the screens. For example, part 2 of 3 shows "Page 2 of 3" with links to page=1 and page=3;
  // page 1 has no Previous link, and the last page has no Next.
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
  Heading heading{"The game of “" + entry.name + "”", "「" + entry.name + "」のゲーム"};
  // The heading carries the same page count, "…, page 2 of 3" and "（3ページ中2）". page() escapes the
  // entry's name from it.
  if (part.count > 1) {
    const std::string number = std::to_string(part.number);
    const std::string count = std::to_string(part.count);
    heading.english += ", page " + number + " of " + count;
    heading.japanese += "（" + count + "ページ中" + number + "）";
  }
  return page(frame, heading, body);
}

std::string enterHtml(const Frame& frame) {
  const std::string longest = std::to_string(kLongestName);
  // The one name field, limited to kLongestName characters by the browser, is shared by all three
  // forms.
  const std::string name = "<p><label>" +
                           bilingual("Name (1 to " + longest + " characters)",
                                     "名前（1～" + longest + "文字）") +
                           " <input name=\"name\" required maxlength=\"" + longest +
                           "\"></label></p>\n";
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
  auto form = [&](const Heading& heading, const std::string& fields) {
    body += "<section>\n<h2>";
    body += bilingual(heading.english, heading.japanese);
    body += "</h2>\n<form action=\"";
    body += rankingAddress(paths::kEntries);
    // The server builds a form reader only for multipart/form-data bodies. So every form posts
    // that way, including the score-and-password one, which has no file.
    body += "\" method=\"post\" enctype=\"multipart/form-data\">\n";
    body += name;
    body += fields;
    body += "<p><button>" + bilingual("Enter", "登録") + "</button></p>\n</form>\n</section>\n";
  };
  const std::string saved = std::string(kPageFileName.onDisk);
  form({"A record of the game (pakupaku --record FILE): the ranking", "ゲームの記録：ランキングへ"},
       "<p><label>" + bilingual("Record", "記録") +
           " <input type=\"file\" name=\"record\" required></label></p>\n");
  form({"A saved high-score page (" + saved + "): the claims board",
        "保存したハイスコアページ（" + saved + "）：自己申告へ"},
       "<p><label>" + bilingual("Page", "ページ") +
           " <input type=\"file\" name=\"page\" required></label></p>\n");
  form({"A score and its password: the claims board", "得点とパスワード：自己申告へ"},
       "<p><label>" + bilingual("Score", "得点") +
           " <input name=\"score\" inputmode=\"numeric\" required></label> <label>" +
           bilingual("Password", "パスワード") + " <input name=\"password\" required></label></p>\n");
  return page(frame, {"Enter a score", "得点の登録"}, body);
}

std::string answerHtml(const Frame& frame, std::string_view words, const Entry* entry) {
  std::string body;
  // Non-empty `words` means the entry was refused. They are shown escaped, in the alarm colour,
  // and the heading becomes "Not entered".
  if (!words.empty()) body += "<p class=\"refused\">" + escapeHtml(words) + "</p>\n";
  if (entry && words.empty()) {
    body += entry->proof == Proof::replayed
                ? "<p>Your game was replayed and entered in the " +
                      link(rankingAddress(paths::kIndex), "ranking") + ".</p>\n"
                : "<p>Your score was entered on the " +
                      link(rankingAddress(paths::kClaims), "claims board") +
                      ", apart from the ranking: its password proves no game.</p>\n";
  }
  // An entry is shown even beside words of refusal. Only a replayed entry gets the search link,
  // with its name encoded by queryValue for the query.
  if (entry) {
    body += table({*entry});
    body += entry->proof == Proof::replayed
                ? "<p>" +
                      link(rankingAddress(paths::kSearch) + "?name=" + queryValue(entry->name),
                           "See it among its neighbours") +
                      "</p>\n"
                : std::string();
  }
  // Only an entry with no words is headed "Entered". No entry and no words gives an empty page
  // headed "Not entered".
  return page(frame,
              entry && words.empty() ? Heading{"Entered", "登録しました"}
                                     : Heading{"Not entered", "登録できませんでした"},
              body);
}

std::string messageHtml(const Frame& frame, const Heading& heading, std::string_view words) {
  // The words are escaped into a single paragraph, so they must be plain text.
  return page(frame, heading, "<p>" + escapeHtml(words) + "</p>\n");
}

}  // namespace pakupaku::ranking
