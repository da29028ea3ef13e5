#include "expected_page.h"

#include <string_view>

#include "game/texts.h"

namespace pakupaku::support {
namespace {

std::string line(std::string_view text) {
  std::string bytes = " ";
  bytes.append(text);
  bytes.append("\r\n");
  return bytes;
}

// `value` right-justified in `columns`.
std::string field(std::int32_t value, std::size_t columns) {
  std::string digits = std::to_string(value);
  return std::string(columns > digits.size() ? columns - digits.size() : 0, ' ') + digits;
}

}  // namespace

std::string expectedPage(const ExpectedPage& page) {
  const std::string home(texts::kHomeAddress);
  const std::string extra(texts::kExtraAddress);
  std::string bytes =
      line(texts::kPageHtml) + line(texts::kPageHead) + line(texts::kPageContent) +
      line(std::string(texts::kPageScoreLabel) + page.best + std::string(texts::kPageDaysLabel)) +
      // "　　", the year in 4 columns, "年目", the month in 2, "月", the week in 2, "週目"
      line("\x81\x40\x81\x40" + field(page.year, 4) + "\x94\x4e\x96\xda" + field(page.month, 2) +
           "\x8c\x8e" + field(page.week, 2) + "\x8f\x54\x96\xda") +
      line(std::string(texts::kPagePasswordLabel) + page.password + "<br><br>") +
      line(texts::kPageRanking) + line("<a href=\"" + home + "\">");
  if (page.end == PageEnd::clearing) return bytes + line(home + "</a>    <br></html>");
  bytes += line(home + "</a>    <br><br>");
  if (page.end == PageEnd::congratulating) {
    // The marquee item is 103 bytes: its first 79 fill the first line, which
    // ends in "Congratulat"; the other 24 go on the next.
    bytes += line(
                 "<br><marquee align=\"middle\" behavior=\"alternate\"    width=\"372\">"
                 "\x81\x60\x81\x60"
                 "Congratulat") +
             line("ion !!\x81\x60\x81\x60</marquee><br>") + line("<br>") +
             line(texts::kPageExtraInvite) + line("<a href=\"" + extra + "\">") +
             line(extra + "</a>");
  }
  return bytes + line("</html>");
}

}  // namespace pakupaku::support
