#include "game/outcome.h"

#include <cstdint>
#include <string_view>

#include "files/high_score.h"
#include "files/page.h"
#include "game/arithmetic.h"
#include "game/password.h"
#include "game/texts.h"
#include "textio/input.h"
#include "textio/io.h"
#include "textio/record.h"
#include "textio/stop.h"

namespace pakupaku {
namespace {

constexpr float kAnimalCWeight = 1.5f;
constexpr float kScoreDivisor = 100.0f;
constexpr std::int32_t kSpeedBonus = 200;  // divided by the turn
constexpr std::int32_t kGoal = 200;        // animal C must pass this

bool anyPopulationNegative(const GameState& state) {
  return state.plants < 0 || state.animalA < 0 || state.animalB < 0 || state.animalC < 0;
}

void writeLine(Io& io, std::string_view text) { writeTextRecord(io, ChannelRef::console(), text); }

// "<turn>ターンで終了": the turn in its 11 columns, the words right after it.
void writeTurnLine(Io& io, const GameState& state) {
  beginFreeFormRecord(io, ChannelRef::console());
  appendIntegerItem(io, state.turn);
  appendCharacterItem(io, texts::kTurnsTaken);
  endRecord(io);
}

// The score and its password, one line each.
void writeScoreLines(Io& io, const GameState& state) {
  beginFreeFormRecord(io, ChannelRef::console());
  appendCharacterItem(io, texts::kScoreLabel);
  appendIntegerItem(io, state.finalScore);
  endRecord(io);
  beginFreeFormRecord(io, ChannelRef::console());
  appendCharacterItem(io, texts::kPasswordLabel);
  appendCharacterItem(io, state.password, kPasswordLength);
  endRecord(io);
}

// Scores the week as it stands and builds the password for it.
void takeScore(GameState& state) {
  state.score = computeScore(state);
  state.finalScore = state.score;
  buildPassword(state);
}

// A score that beats the best is saved, then shown on the page. An equal
// score saves nothing.
void saveIfBest(Io& io, GameState& state, PageForm form) {
  if (state.finalScore <= state.highScore) return;
  state.highScore = state.finalScore;
  saveHighScore(io, state);
  writeHighScorePage(io, state, form);
}

// Waits for a line at "Hit any key" and ends the program. Enter alone does
// not answer it; anything typed does. The short pause before the stop that
// older machines needed is not worth making the player wait for.
[[noreturn]] void waitForKeyAndStop(Io& io, GameState& state) {
  writeLine(io, texts::kHitAnyKey);
  readText(io, io.consoleInput, state.keyBuffer, kKeyBufferLength);
  programStop(io);
}

// Animal C has passed 200 for the first time: the clearing panel, a new best
// saved, and the choice to play on (0) or stop (anything else).
void reachGoal(Io& io, GameState& state) {
  takeScore(state);
  state.cleared = 1;

  writeLine(io, {});
  writeLine(io, texts::kPanelMarks);
  writeLine(io, texts::kCongratulations);
  writeTurnLine(io, state);
  writeScoreLines(io, state);
  writeLine(io, texts::kPanelMarks);

  saveIfBest(io, state, PageForm::clearing);

  writeLine(io, texts::kContinuePrompt);
  readInteger(io, io.consoleInput, state.answer);
  if (state.answer != 0) programStop(io);
}

// A population fell below zero before the goal: no score, nothing saved.
[[noreturn]] void loseGame(Io& io, GameState& state) {
  writeLine(io, {});
  writeLine(io, texts::kPanelMarks);
  writeTurnLine(io, state);
  writeLine(io, texts::kGameOverLost);
  writeLine(io, texts::kPanelMarks);
  waitForKeyAndStop(io, state);
}

// A game that played on after the goal has lost a population: the score is
// taken again, from the week as it stands, negative populations included.
[[noreturn]] void endAfterGoal(Io& io, GameState& state) {
  takeScore(state);

  writeLine(io, {});
  writeLine(io, texts::kPanelMarks);
  writeTurnLine(io, state);
  writeScoreLines(io, state);
  writeLine(io, texts::kGameOverFinal);
  writeLine(io, texts::kPanelMarks);

  saveIfBest(io, state, PageForm::final);
  waitForKeyAndStop(io, state);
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

void applyOutcome(Io& io, GameState& state) {
  const bool negative = anyPopulationNegative(state);
  if (state.cleared == 1 && negative) endAfterGoal(io, state);
  if (state.cleared == 0 && negative) loseGame(io, state);
  if (state.animalC > kGoal && state.cleared == 0) reachGoal(io, state);
}

}  // namespace pakupaku
