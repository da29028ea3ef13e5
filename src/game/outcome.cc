#include "game/outcome.h"

#include <cstdint>
#include <string_view>

#include "game/arithmetic.h"
#include "game/password.h"
#include "game/score_file.h"
#include "game/score_page.h"
#include "game/texts.h"
#include "runtime/input.h"
#include "runtime/record.h"
#include "runtime/runtime.h"
#include "runtime/stop.h"

namespace pakupaku {
namespace {

constexpr float kAnimalCWeight = 1.5f;
constexpr float kScoreDivisor = 100.0f;
constexpr std::int32_t kSpeedBonus = 200;  // divided by the turn
constexpr std::int32_t kGoal = 200;        // animal C must pass this

bool anyPopulationNegative(const GameState& state) {
  return state.plants < 0 || state.animalA < 0 || state.animalB < 0 || state.animalC < 0;
}

// "<turn>ターンで終了": the turn in its 11 columns, the words right after it.
void writeTurnLine(Runtime& runtime, const GameState& state) {
  beginFreeFormRecord(runtime, ChannelRef::console());
  appendIntegerItem(runtime, state.turn);
  appendCharacterItem(runtime, texts::kTurnsTaken);
  endRecord(runtime);
}

// The score and its password, one line each.
void writeScoreLines(Runtime& runtime, const GameState& state) {
  beginFreeFormRecord(runtime, ChannelRef::console());
  appendCharacterItem(runtime, texts::kScoreLabel);
  appendIntegerItem(runtime, state.finalScore);
  endRecord(runtime);
  beginFreeFormRecord(runtime, ChannelRef::console());
  appendCharacterItem(runtime, texts::kPasswordLabel);
  appendCharacterItem(runtime, state.password, kPasswordLength);
  endRecord(runtime);
}

// Scores the week as it stands and builds the password for it.
void takeScore(GameState& state) {
  state.score = computeScore(state);
  state.finalScore = state.score;
  buildPassword(state);
}

// A score that beats the best is saved, then shown on the page. An equal
// score saves nothing.
void saveIfBest(Runtime& runtime, GameState& state, PageForm form, PlayLog* log) {
  if (state.finalScore <= state.highScore) return;
  if (log) noteBest(*log);
  state.highScore = state.finalScore;
  saveHighScore(runtime, state);
  writeHighScorePage(runtime, state, form);
}

// Waits for a line at "Hit any key" and ends the program. Enter alone does
// not answer it; anything typed does. The short pause before the stop that
// older machines needed is not worth making the player wait for.
[[noreturn]] void waitForKeyAndStop(Runtime& runtime, GameState& state) {
  writeLine(runtime, texts::kHitAnyKey);
  readText(runtime, runtime.consoleInput, state.keyBuffer, kKeyBufferLength);
  programStop(runtime);
}

// Animal C has passed 200 for the first time: the clearing panel, a new best
// saved, and the choice to play on (0) or stop (anything else).
void reachGoal(Runtime& runtime, GameState& state, PlayLog* log) {
  takeScore(state);
  state.cleared = 1;

  writeLine(runtime, {});
  writeLine(runtime, texts::kPanelMarks);
  writeLine(runtime, texts::kCongratulations);
  writeTurnLine(runtime, state);
  writeScoreLines(runtime, state);
  writeLine(runtime, texts::kPanelMarks);

  saveIfBest(runtime, state, PageForm::clearing, log);

  writeLine(runtime, texts::kContinuePrompt);
  readInteger(runtime, runtime.consoleInput, state.answer);
  if (state.answer != 0) programStop(runtime);
}

// A population fell below zero before the goal: no score, nothing saved.
[[noreturn]] void loseGame(Runtime& runtime, GameState& state) {
  writeLine(runtime, {});
  writeLine(runtime, texts::kPanelMarks);
  writeTurnLine(runtime, state);
  writeLine(runtime, texts::kGameOverLost);
  writeLine(runtime, texts::kPanelMarks);
  waitForKeyAndStop(runtime, state);
}

// A game that played on after the goal has lost a population: the score is
// taken again, from the week as it stands, negative populations included.
[[noreturn]] void endAfterGoal(Runtime& runtime, GameState& state, PlayLog* log) {
  takeScore(state);

  writeLine(runtime, {});
  writeLine(runtime, texts::kPanelMarks);
  writeTurnLine(runtime, state);
  writeScoreLines(runtime, state);
  writeLine(runtime, texts::kGameOverFinal);
  writeLine(runtime, texts::kPanelMarks);

  saveIfBest(runtime, state, PageForm::final, log);
  waitForKeyAndStop(runtime, state);
}

}  // namespace

// The turn only grows from 1, so it reaches 0 only after wrapping around 2^32
// turns; the speed bonus then counts as 0, as it does for every turn above 200.
std::int32_t computeScore(const GameState& state) {
  const std::int32_t base = state.plants / 100 + state.animalA / 20 + state.animalB / 5;
  const double weighted = static_cast<double>(state.animalC) * static_cast<double>(kAnimalCWeight) +
                          static_cast<double>(base);
  const double scaled = weighted / static_cast<double>(kScoreDivisor);
  const std::int32_t speedBonus = state.turn == 0 ? 0 : kSpeedBonus / state.turn;
  return truncateToInt32(scaled + static_cast<double>(speedBonus));
}

void applyOutcome(Runtime& runtime, GameState& state, PlayLog* log) {
  const bool negative = anyPopulationNegative(state);
  if (state.cleared == 1 && negative) endAfterGoal(runtime, state, log);
  if (state.cleared == 0 && negative) loseGame(runtime, state);
  if (state.animalC > kGoal && state.cleared == 0) reachGoal(runtime, state, log);
}

}  // namespace pakupaku
