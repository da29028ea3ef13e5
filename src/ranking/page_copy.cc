/*
 * Builds each ranking board's heading, in English and in Japanese, together with the sentence
 * above its table; each board's function returns all of them together.
 */
#include "ranking/page_copy.h"

#include "game/score_page.h"

namespace pakupaku::ranking {

// Defined here and declared extern in the header, so other code and claimsCopy share one text.
const std::string_view kClaimsWarning =
    "These scores were entered with their password alone, or with a saved high-score page, "
    "which holds nothing more. Anyone who knows how the password is made can make one for any "
    "score, so a score here is only as true as its sender. No game stands behind it: claims are "
    "ranked among themselves only, never among the replayed games of the ranking. The same name "
    "with the same score is one claim.";

namespace {

// The all-time and monthly boards end their intros with this sentence.
constexpr std::string_view kTies = "Equal scores tie; the earlier entry stands first.";

}  // namespace

BoardCopy allTimeCopy() {
  return {{"Ranking: all time", "得点ランキング（全期間）"}, std::string(kTies)};
}

BoardCopy thisMonthCopy() {
  std::string intro = "The entries entered this month (UTC). ";
  intro += kTies;
  return {{"Ranking: this month", "得点ランキング（今月）"}, std::move(intro)};
}

// For "2026-11" the headings are "Ranking: 2026-11" and 得点ランキング（2026-11）, and the intro is "The
// entries entered in 2026-11 (UTC). " followed by the tie rule.
BoardCopy monthCopy(std::string_view month) {
  Heading heading{"Ranking: ", "得点ランキング（"};
  heading.english += month;
  heading.japanese += month;
  heading.japanese += "）";
  std::string intro = "The entries entered in ";
  intro += month;
  intro += " (UTC). ";
  intro += kTies;
  return {std::move(heading), std::move(intro)};
}

std::string earlierMonthWords(std::string_view month) {
  std::string words = "Previous month (";
  words += month;
  return words + ")";
}

std::string laterMonthWords(std::string_view month) {
  std::string words = "Next month (";
  words += month;
  return words + ")";
}

BoardCopy extraCopy() {
  // Both headings start with the score taken from game/score_page.h, and each language's words are
  // appended after it.
  const std::string score = std::to_string(kCongratulationScore);
  Heading heading{score, score};
  heading.english += " points and above";
  heading.japanese += "点を超えた得点";
  std::string intro = "Every entry of ";
  intro += score;
  intro += " points or more.";
  return {std::move(heading), std::move(intro)};
}

BoardCopy claimsCopy() { return {{"Claimed scores", "自己申告の得点"}, std::string(kClaimsWarning)}; }

}  // namespace pakupaku::ranking
