#include "game/dialogue.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/arithmetic.h"
#include "game/model.h"
#include "game/outcome.h"
#include "game/texts.h"
#include "runtime/input.h"
#include "runtime/record.h"
#include "runtime/runtime.h"

namespace pakupaku {
namespace {

// The most an amount prompt lets the player add, as the prompt states it:
// the number after "1～" (0x31 0x81 0x60 in the prompt's bytes); 0 when the
// prompt states none.
constexpr std::int32_t statedLimit(std::string_view prompt) {
  constexpr std::string_view kRangeStart = "1\x81\x60";
  std::size_t at = prompt.find(kRangeStart);
  if (at == std::string_view::npos) return 0;
  std::int32_t limit = 0;
  for (at += kRangeStart.size(); at < prompt.size() && prompt[at] >= '0' && prompt[at] <= '9';
       ++at) {
    limit = limit * 10 + (prompt[at] - '0');
  }
  return limit;
}

// What the player may add to: the population, the amount prompt and its limit
// per week, which is the one the prompt shows.
struct Target {
  std::int32_t GameState::*population;
  std::string_view prompt;
  std::int32_t limit = statedLimit(prompt);
};

constexpr Target kTargets[] = {
    {&GameState::plants, texts::kAmountPromptPlants},
    {&GameState::animalA, texts::kAmountPromptAnimalA},
    {&GameState::animalB, texts::kAmountPromptAnimalB},
    {&GameState::animalC, texts::kAmountPromptAnimalC},
};
constexpr bool everyPromptStatesItsLimit() {
  for (const Target& target : kTargets) {
    if (target.limit <= 0) return false;
  }
  return true;
}
static_assert(everyPromptStatesItsLimit(), "every amount prompt states its range as 1～limit");
constexpr bool everyLimitCanBeNoted() {
  for (const Target& target : kTargets) {
    if (target.limit > kLargestNotedAmount) return false;
  }
  return true;
}
static_assert(everyLimitCanBeNoted(), "a week's addition is noted in two bytes");

// The box's date line: | year年目 month月 week週目  |
constexpr LayoutElement kDateLineElements[] = {
    {" ", 0},
    {"|", 0},
    {{}, 4},
    {texts::kYearSuffix, 0},
    {{}, 2},
    {texts::kMonthSuffix, 0},
    {{}, 2},
    {texts::kWeekSuffix, 0},
    {texts::kBoxRightEdge, 0},
};
constexpr RecordLayout kDateLine{kDateLineElements};

// The header and the four populations under it.
void writePopulations(Runtime& runtime, const GameState& state) {
  writeLine(runtime, texts::kPopulationHeader);
  beginFreeFormRecord(runtime, ChannelRef::console());
  appendIntegerItem(runtime, state.plants);
  appendIntegerItem(runtime, state.animalA);
  appendIntegerItem(runtime, state.animalB);
  appendIntegerItem(runtime, state.animalC);
  endRecord(runtime);
}

// Asks what to add and how many, and adds it. Returns once a week is to pass,
// with the number of the population added to (1 to 4; `state.amount` holds
// how many), or 0 when nothing was added; an amount of 0 goes back to the
// menu.
int askForAddition(Runtime& runtime, GameState& state) {
  for (;;) {
    writeLine(runtime, texts::kMenuQuestion);
    writeLine(runtime, texts::kMenuChoices);
    readInteger(runtime, runtime.consoleInput, state.choice);
    if (state.choice < 1 || state.choice > 4) return 0;
    const Target& target = kTargets[state.choice - 1];
    // The amount prompt repeats, without a message, until the amount is in range.
    do {
      writeLine(runtime, target.prompt);
      readInteger(runtime, runtime.consoleInput, state.amount);
    } while (state.amount != 0 && (state.amount < 1 || state.amount > target.limit));
    if (state.amount != 0) {
      state.*target.population = wrappingAdd(state.*target.population, state.amount);
      return state.choice;
    }
  }
}

// The status screen: the box with the date, the header and the populations.
void writeStatusScreen(Runtime& runtime, const GameState& state) {
  writeLine(runtime, texts::kBoxRule);
  beginFormattedRecord(runtime, ChannelRef::console(), kDateLine);
  appendIntegerItem(runtime, state.year);
  appendIntegerItem(runtime, state.month);
  appendIntegerItem(runtime, state.week);
  endRecord(runtime);
  writeLine(runtime, texts::kBoxRule);
  writePopulations(runtime, state);
}

}  // namespace

void writeTitleBanner(Runtime& runtime) {
  writeLine(runtime, texts::kBannerMarks);
  writeLine(runtime, texts::kBannerTitle);
  writeLine(runtime, texts::kBannerGoal);
  writeLine(runtime, texts::kBannerMarks);
  writeLine(runtime, {});
}

void writeFirstStatusScreen(Runtime& runtime, const GameState& state) {
  writeLine(runtime, texts::kBoxRule);
  writeLine(runtime, texts::kFirstDateLine);
  writeLine(runtime, texts::kBoxRule);
  writePopulations(runtime, state);
}

void playTurn(Runtime& runtime, GameState& state, PlayLog* log) {
  const int population = askForAddition(runtime, state);
  advanceWeek(state);
  if (log) noteWeek(*log, population, state.amount);
  writeStatusScreen(runtime, state);
  applyOutcome(runtime, state, log);
}

}  // namespace pakupaku
