// The words the ranking's boards show: each board's heading and the sentence
// above its table, and the warning the claims board carries.
#pragma once

#include <string>
#include <string_view>

namespace pakupaku::ranking {

// A page's heading: English words, and the same in Japanese, shown side by
// side as the game's page shows its own.
struct Heading {
  std::string english;
  std::string japanese;
};

// A board page's heading and the sentence above its table.
struct BoardCopy {
  Heading heading;
  std::string intro;
};

BoardCopy allTimeCopy();
BoardCopy thisMonthCopy();
// An earlier month's board, the month written "2026-11".
BoardCopy monthCopy(std::string_view month);
// The links from a month's board to the one before and the one after.
std::string earlierMonthWords(std::string_view month);
std::string laterMonthWords(std::string_view month);
// The board of the scores the game's high-score page congratulates.
BoardCopy extraCopy();
BoardCopy claimsCopy();

// What the claims board says above its entries: what a claim is, and that it
// is only as true as its sender.
extern const std::string_view kClaimsWarning;

}  // namespace pakupaku::ranking
