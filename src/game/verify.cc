// Checking a score against its password: the password the game would have
// shown for the score is built again, with the same tables, and compared.
#include "game/verify.h"

#include <algorithm>
#include <limits>

#include "game/password.h"
#include "game/shown_text.h"
#include "game/small_file.h"
#include "game/state.h"
#include "game/texts.h"
#include "platform/platform.h"
#include "platform/shift_jis_cuts.h"

namespace pakupaku {
namespace {

// The page's line-break tag. Each marker starts after the last one in its label, and afterMarker
// ends a value at the first one after the marker.
constexpr std::string_view kBreak = "<br>";

// The page's score follows "最高得点　" and its password "パスワード　　", each
// the end of its label after the label's breaks.
constexpr std::string_view kScoreMarker =
    texts::kPageScoreLabel.substr(texts::kPageScoreLabel.rfind(kBreak) + kBreak.size());
constexpr std::string_view kPasswordMarker =
    texts::kPagePasswordLabel.substr(texts::kPagePasswordLabel.rfind(kBreak) + kBreak.size());

// Both refusals of a score, typed or read from a page, use this wording so that the two messages
// read alike.
constexpr std::string_view kScoreRange = "a whole number from 0 to 2147483647";

// Where `needle` begins in `line` at the start of a character, never inside a
// two-byte one; npos when it does not.
std::size_t findCharacters(std::string_view line, std::string_view needle) {
  // Steps one byte, or two after a Shift-JIS lead byte, so every position tried is the start of a
  // character and a match that would begin on a trailing byte is skipped. A lead byte in the last
  // position steps past the end and ends the loop.
  for (std::size_t at = 0; at < line.size(); at += isShiftJisLead(static_cast<unsigned char>(line[at])) ? 2u : 1u) {
    if (line.substr(at).starts_with(needle)) return at;
  }
  return std::string_view::npos;
}

// What follows `marker` on the one line that holds it, up to the next break
// or the line's end. Sets `count` to the number of lines that hold it.
std::string_view afterMarker(std::string_view bytes, std::string_view marker, int& count) {
  // Scanning goes on after a match so that every line holding the marker is counted. With several
  // such lines the value returned is the last one's; callers refuse that case through `count`.
  std::string_view found;
  count = 0;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // When no newline remains, the whole rest is taken as the last line, so a file without a final
    // line end still has its last line read.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    // Pages end their lines with CR LF, and dropping the CR keeps it out of a value that runs to
    // the line's end.
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t at = findCharacters(line, marker);
    if (at == std::string_view::npos) continue;
    ++count;
    found = line.substr(at + marker.size());
    found = found.substr(0, found.find(kBreak));
  }
  return found;
}

// Strips ASCII blanks only, from both ends; text that is empty or all blanks gives an empty view.
// A right-aligned field such as "         13" becomes "13".
std::string_view trimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string verdictLine(std::int32_t score, const std::string& password, bool matches) {
  std::string line = "score " + std::to_string(score) + ", password " + password + ": " +
                     (matches ? "match" : "no match");
  // A score above the covered range still gets its verdict, but the line warns that a match says
  // nothing about its upper digits.
  if (score > kHighestCoveredScore) {
    line += " (the password holds only the score's remainders by 10 and by 7 and its six "
            "low digits; the digits above them are not checked)";
  }
  return line;
}

CheckResult verdict(std::int32_t score, const std::string& password) {
  // `password` arrives upper-cased and without its blanks, so an exact comparison with the built
  // password decides.
  const bool matches = passwordOf(score) == password;
  return {matches ? CheckStatus::match : CheckStatus::noMatch,
          verdictLine(score, password, matches)};
}

CheckResult cannotRead(std::string_view name, std::string_view reason) {
  return {CheckStatus::usageError, shownText(name) + ": cannot be read: " + std::string(reason)};
}

// The numbers in front of "年目", "月" and "週目", in that order on the first
// line that holds all three.
void readDate(std::string_view bytes, PageFields& fields) {
  // The blank counts among the digits so that a year right-aligned in its field, such as "   1",
  // is taken whole and trimmed afterwards. If every byte before the suffix is a digit or a blank,
  // find_last_not_of gives npos, and adding one wraps to zero, the line's start.
  constexpr std::string_view kDigits = " 0123456789";
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    const std::size_t yearEnd = findCharacters(line, texts::kYearSuffix);
    if (yearEnd == std::string_view::npos) continue;
    // No byte of a two-byte character is a digit or a blank.
    const std::string_view beforeYear = line.substr(0, yearEnd);
    const std::size_t yearStart = beforeYear.find_last_not_of(kDigits) + 1;
    const std::string_view afterYear = line.substr(yearEnd + texts::kYearSuffix.size());
    const std::size_t monthEnd = findCharacters(afterYear, texts::kMonthSuffix);
    // A line that holds the year's suffix but not the later ones is passed over, and the search
    // goes on with the next line. Nothing is set until all three suffixes are found.
    if (monthEnd == std::string_view::npos) continue;
    const std::string_view afterMonth = afterYear.substr(monthEnd + texts::kMonthSuffix.size());
    const std::size_t weekEnd = findCharacters(afterMonth, texts::kWeekSuffix);
    if (weekEnd == std::string_view::npos) continue;
    fields.year = trimBlanks(beforeYear.substr(yearStart));
    fields.month = trimBlanks(afterYear.substr(0, monthEnd));
    fields.week = trimBlanks(afterMonth.substr(0, weekEnd));
    return;
  }
}

}  // namespace

// The password is built from a fresh state whose tables are filled before the score is set. Only
// the first kPasswordSignificant bytes are kept, so the game's trailing blanks are left out.
std::string passwordOf(std::int32_t score) {
  GameState state;
  fillPasswordTables(state);
  state.score = score;
  buildPassword(state);
  return std::string(state.password, kPasswordSignificant);
}

std::optional<std::int32_t> scoreFromText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The value is summed in 64 bits and checked after each digit, so a long number is refused
  // before it can overflow. Leading zeros pass, so "0013" reads as 13, while signs, blanks and
  // separators are refused.
  std::int64_t value = 0;
  for (char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + (digit - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

std::optional<std::string> passwordFromText(std::string_view text) {
  const std::string_view trailer = "  ";
  // Only exactly ten bytes ending in two blanks lose their trailer. One blank after eight
  // characters, or two blanks after seven, leaves a length other than eight and is refused.
  if (text.size() == kPasswordSignificant + trailer.size() && text.ends_with(trailer)) {
    text.remove_suffix(trailer.size());
  }
  if (text.size() != kPasswordSignificant) return std::nullopt;
  std::string password(text);
  // Only ASCII lower-case letters are raised; every other character is kept as typed and left for
  // the comparison to decide.
  for (char& character : password) {
    if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 'a' + 'A');
  }
  return password;
}

CheckResult checkScore(std::string_view score, std::string_view password) {
  const std::optional<std::int32_t> value = scoreFromText(score);
  // The score is checked first, so when both inputs are wrong only the score's fault is reported.
  if (!value) {
    return {CheckStatus::usageError,
            "the score \"" + std::string(score) + "\" is not " + std::string(kScoreRange)};
  }
  const std::optional<std::string> characters = passwordFromText(password);
  if (!characters) {
    return {CheckStatus::usageError,
            "the password \"" + std::string(password) + "\" is not eight characters"};
  }
  return verdict(*value, *characters);
}

PageFields fieldsOfPage(std::string_view bytes) {
  PageFields fields;
  int scoreLines = 0;
  int passwordLines = 0;
  // Only the score is trimmed here. The password keeps its trailing blanks, which passwordFromText
  // accepts.
  const std::string_view score = trimBlanks(afterMarker(bytes, kScoreMarker, scoreLines));
  const std::string_view password = afterMarker(bytes, kPasswordMarker, passwordLines);
  // Faults are tested in this order, so a file with neither label reports the missing score line.
  // The fields are still filled and the date read when a fault is set.
  if (scoreLines == 0) {
    fields.fault = "it has no line with the best score";
  } else if (scoreLines > 1) {
    fields.fault = "it has more than one line with a best score";
  } else if (passwordLines == 0) {
    fields.fault = "it has no line with the password";
  } else if (passwordLines > 1) {
    fields.fault = "it has more than one line with a password";
  }
  fields.score = score;
  fields.password = password;
  readDate(bytes, fields);
  return fields;
}

CheckResult checkPage(Platform& platform, std::string_view name) {
  const SmallFile file = readSmallFile(platform, name, kLargestPage);
  // A file that cannot be read is reported before anything is said about its bytes.
  if (file.fault != nullptr) return cannotRead(name, file.fault);

  const std::string prefix = shownText(name) + ": ";
  const auto notAPage = [&](std::string_view reason) {
    return CheckResult{CheckStatus::usageError,
                       prefix + "not a high-score page: " + std::string(reason)};
  };
  // An oversized file is refused before its bytes are searched.
  if (file.tooLarge) return notAPage("it is larger than any high-score page");
  const PageFields fields = fieldsOfPage(file.bytes);
  if (fields.fault != nullptr) return notAPage(fields.fault);
  const std::optional<std::int32_t> score = scoreFromText(fields.score);
  if (!score) return notAPage("its best score is not " + std::string(kScoreRange));
  const std::optional<std::string> password = passwordFromText(fields.password);
  if (!password) return notAPage("its password is not eight characters");
  CheckResult result = verdict(*score, *password);
  // The verdict line gets the shown file name in front, like every other result of this check.
  result.line = prefix + result.line;
  return result;
}

}  // namespace pakupaku
