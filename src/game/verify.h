// Checking a reported score against its password, given as the two texts a
// player would type or as a saved high-score page. Each check comes back as
// the exit status and the one line that says the verdict, or what was wrong
// with what it was given; nothing is written anywhere and no file is changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pakupaku {

class Platform;

// The significant length of a password: the game writes two blanks after it.
inline constexpr int kPasswordSignificant = 8;

// Above this score the password no longer depends on every digit.
inline constexpr std::int32_t kHighestCoveredScore = 999'999;

// The largest page the check reads; the game's own pages are far smaller.
inline constexpr std::int32_t kLargestPage = 64 * 1024;

enum class CheckStatus : int { match = 0, noMatch = 1, usageError = 2 };

// The verdict, or why there is none. A usage error's line belongs on standard
// error; the others on standard output. The line has no line end.
struct CheckResult {
  CheckStatus status = CheckStatus::usageError;
  std::string line;
};

// The eight significant characters of the password of `score`, built by the
// game's own password builder.
std::string passwordOf(std::int32_t score);

// A score typed as a whole number from 0 to 2,147,483,647 in decimal digits;
// nothing when it is anything else.
std::optional<std::int32_t> scoreFromText(std::string_view text);

// A password typed as its eight significant characters, with or without the
// two blanks the game writes after them; letters count in either case.
// Nothing when it is not eight characters.
std::optional<std::string> passwordFromText(std::string_view text);

// Checks a score and a password as typed.
CheckResult checkScore(std::string_view score, std::string_view password);

// The score and the password that a high-score page states, read from its
// Shift-JIS bytes, and the calendar date its date line gives.
struct PageFields {
  std::string score;     // the score's digits as the page shows them
  std::string password;  // the ten bytes of the password, blanks included
  const char* fault = nullptr;  // why the bytes are not a page; null when they are
  // The year, month and week as the page shows them, without their blanks;
  // all three empty when no line holds a whole date.
  std::string year;
  std::string month;
  std::string week;
};
PageFields fieldsOfPage(std::string_view bytes);

// Reads the file `name` (in UTF-8, as the platform takes it) through the
// platform and checks the score and password its page states; the verdict
// shows the name in the game's code page, like the page's own name.
CheckResult checkPage(Platform& platform, std::string_view name);

}  // namespace pakupaku
