// What a game did, week by week: which population each week's addition went
// to and how many, or that nothing was added. The dialogue notes each week as
// it passes and the outcome notes each new best score as it is saved, so the
// log holds the game's own actions, whatever bytes its answers came in. A
// game's identity is its actions up to the week whose panel showed its best
// score: the same game typed with other blanks, signs, line ends or detours
// back to the menu has the same identity, and two games that did different
// things have different ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pakupaku {

// The largest amount a week's addition can be noted with; every population's
// weekly limit lies within it.
inline constexpr std::int32_t kLargestNotedAmount = 0xffff;

struct PlayLog {
  // Each week in turn: one byte 0 for a week with nothing added; or the
  // population's number (1 plants, 2 animal A, 3 animal B, 4 animal C) and
  // the amount added in two bytes, high byte first.
  std::string weeks;
  // The bytes of `weeks` when the last new best score was saved; 0 while
  // none has been.
  std::size_t weeksAtBest = 0;
};

// A week has passed with `amount` added to population `population` (1 to 4),
// or with nothing added (population 0).
void noteWeek(PlayLog& log, int population, std::int32_t amount);

// The week just noted showed a score that became the best.
void noteBest(PlayLog& log);

// The game's identity: its weeks up to the one that showed its best score;
// empty while no score has been the best.
std::string identityOf(const PlayLog& log);

}  // namespace pakupaku
