#include "game/dialogue.h"

#include <cstdint>
#include <string_view>

#include "files/high_score.h"
#include "game/arithmetic.h"
#include "game/model.h"
#include "game/outcome.h"
#include "game/password.h"
#include "game/texts.h"
#include "textio/input.h"
#include "textio/io.h"
#include "textio/record.h"

namespace pakupaku {
namespace {

constexpr std::int32_t kStartPauseMilliseconds = 500;

// What the player may add to: the population, its limit per week and the
// amount prompt.
struct Target {
  std::int32_t GameState::*population;
  std::int32_t limit;
  std::string_view prompt;
};

constexpr Target kTargets[] = {
    {&GameState::plants, 250, texts::kAmountPromptPlants},
    {&GameState::animalA, 150, texts::kAmountPromptAnimalA},
    {&GameState::animalB, 100, texts::kAmountPromptAnimalB},
    {&GameState::animalC, 20, texts::kAmountPromptAnimalC},
};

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

void writeLine(Io& io, std::string_view text) { writeTextRecord(io, ChannelRef::console(), text); }

void writeTitleBanner(Io& io) {
  writeLine(io, texts::kBannerMarks);
  writeLine(io, texts::kBannerTitle);
  writeLine(io, texts::kBannerGoal);
  writeLine(io, texts::kBannerMarks);
  writeLine(io, {});
}

// The header and the four populations under it.
void writePopulations(Io& io, const GameState& state) {
  writeLine(io, texts::kPopulationHeader);
  beginFreeFormRecord(io, ChannelRef::console());
  appendIntegerItem(io, state.plants);
  appendIntegerItem(io, state.animalA);
  appendIntegerItem(io, state.animalB);
  appendIntegerItem(io, state.animalC);
  endRecord(io);
}

void writeFirstStatusScreen(Io& io, const GameState& state) {
  writeLine(io, texts::kBoxRule);
  writeLine(io, texts::kFirstDateLine);
  writeLine(io, texts::kBoxRule);
  writePopulations(io, state);
}

// Asks what to add and how many, and adds it. Returns once a week is to pass;
// an amount of 0 goes back to the menu.
void askForAddition(Io& io, GameState& state) {
  for (;;) {
    writeLine(io, texts::kMenuQuestion);
    writeLine(io, texts::kMenuChoices);
    readInteger(io, io.consoleInput, state.choice);
    if (state.choice < 1 || state.choice > 4) return;
    const Target& target = kTargets[state.choice - 1];
    // The amount prompt repeats, without a message, until the amount is in range.
    do {
      writeLine(io, target.prompt);
      readInteger(io, io.consoleInput, state.amount);
    } while (state.amount != 0 && (state.amount < 1 || state.amount > target.limit));
    if (state.amount != 0) {
      state.*target.population = wrappingAdd(state.*target.population, state.amount);
      return;
    }
  }
}

}  // namespace

void writeStatusScreen(Io& io, const GameState& state) {
  writeLine(io, texts::kBoxRule);
  beginFormattedRecord(io, ChannelRef::console(), kDateLine);
  appendIntegerItem(io, state.year);
  appendIntegerItem(io, state.month);
  appendIntegerItem(io, state.week);
  endRecord(io);
  writeLine(io, texts::kBoxRule);
  writePopulations(io, state);
}

void playTurn(Io& io, GameState& state) {
  askForAddition(io, state);
  advanceWeek(state);
  writeStatusScreen(io, state);
  applyOutcome(io, state);
}

void runGame(Io& io) {
  GameState state;
  fillPasswordTables(state);
  loadHighScore(io, state);
  writeTitleBanner(io);
  // Nobody watches a redirected run, so only a terminal gets the pause.
  if (io.platform.isTerminal(StandardStream::output)) {
    io.platform.pause(kStartPauseMilliseconds);
  }
  writeFirstStatusScreen(io, state);
  for (;;) playTurn(io, state);
}

}  // namespace pakupaku
