#include "game/outcome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/password.h"
#include "game/texts.h"
#include "platform/fake_platform.h"
#include "runtime/runtime.h"
#include "support.h"

namespace pakupaku {
namespace {

struct ScoreCase {
  const char* name;
  std::int32_t plants, animalA, animalB, animalC, turn;
  std::int32_t score;
};

TEST(ComputeScore, FromPopulationsAndTurn) {
  const ScoreCase cases[] = {
      {"turn 30: 3.015 + 6", 0, 0, 0, 201, 30, 9},
      {"turn 36: 8.245 + 5", 23276, 3183, 645, 203, 36, 13},
      {"turn 42, negative animal B: 11.445 + 4", 46989, 4608, -90, 309, 42, 15},
      {"turn 200: 3.015 + 1", 0, 0, 0, 201, 200, 4},
      {"turn 201: the turn term is 0", 0, 0, 0, 201, 201, 3},
      {"turn 0 after wrapping: the turn term counts as 0", 0, 0, 0, 201, 0, 3},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameState state;
    state.plants = c.plants;
    state.animalA = c.animalA;
    state.animalB = c.animalB;
    state.animalC = c.animalC;
    state.turn = c.turn;
    EXPECT_EQ(computeScore(state), c.score);
  }
}

std::string str(std::string_view text) { return std::string(text); }
std::string line(std::string_view text) { return "\r\n" + str(text); }

using support::kStopTail;

// A week that has just been shown on the redirected console, so the console
// line is open, with `input` as what the player types next.
class Outcome : public ::testing::Test {
 protected:
  void SetUp() override {
    fillPasswordTables(state);
    runtime.console.lineOpen = true;
  }
  void setWeek(std::int32_t turn, std::int32_t plants, std::int32_t animalA, std::int32_t animalB,
               std::int32_t animalC) {
    state.turn = turn;
    state.plants = plants;
    state.animalA = animalA;
    state.animalB = animalB;
    state.animalC = animalC;
  }
  // Applies the outcome rules; returns the exit status, or -1 when the
  // dialogue is to go on.
  int apply(const std::string& input) {
    fake.input = input;
    return support::exitStatusOf([&] { applyOutcome(runtime, state); });
  }

  FakePlatform fake;
  Runtime runtime{fake};
  GameState state;
};

TEST_F(Outcome, TheWeekDecidesBetweenGoingOnLosingAndTheGoal) {
  struct Case {
    const char* name;
    std::int32_t cleared, plants, animalA, animalB, animalC;
    std::string_view panelText;  // empty when the dialogue goes on
  };
  const Case cases[] = {
      {"animal C at exactly 200 does not clear", 0, 10, 10, 10, 200, {}},
      {"a population of exactly 0 is not negative", 0, 0, 0, 0, 10, {}},
      {"animal C at 201 clears", 0, 10, 10, 10, 201, texts::kCongratulations},
      {"a negative week with animal C past 200 is lost", 0, -1, 10, 10, 201, texts::kGameOverLost},
      {"after the goal the game goes on while nothing is negative", 1, 10, 10, 10, 250, {}},
      {"after the goal a negative week ends the game", 1, 10, 10, -1, 250, texts::kGameOverFinal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    Runtime local(platform);
    GameState week;
    fillPasswordTables(week);
    week.turn = 30;
    week.cleared = c.cleared;
    week.plants = c.plants;
    week.animalA = c.animalA;
    week.animalB = c.animalB;
    week.animalC = c.animalC;
    platform.input = "9\nkey\n";
    int status = support::exitStatusOf([&] { applyOutcome(local, week); });
    if (c.panelText.empty()) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(platform.output, "");
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_NE(platform.output.find(str(c.panelText)), std::string::npos);
    }
  }
}

TEST_F(Outcome, TheClearingPanelShowsTurnScoreAndPassword) {
  // 0, 0, 0, 201 at turn 30 score 9: letters for 9 and 2, digit characters
  // for 0, 9, 0, 0, 0, 0.
  setWeek(30, 0, 0, 0, 201);
  EXPECT_EQ(apply("5\n"), 0);
  EXPECT_EQ(fake.output, line("") + line(texts::kPanelMarks) + line(texts::kCongratulations) +
                             line("         30") + str(texts::kTurnsTaken) +
                             line(texts::kScoreLabel) + "          9" +
                             line(texts::kPasswordLabel) + "BM898888  " + line(texts::kPanelMarks) +
                             line(texts::kContinuePrompt) + kStopTail);
  EXPECT_EQ(state.cleared, 1);
  EXPECT_EQ(state.finalScore, 9);
}

TEST_F(Outcome, TheContinueAnswerPlaysOnOnlyForZero) {
  const std::pair<const char*, int> cases[] = {
      {"0\n", -1}, {",\n", -1}, {"5\n", 0}, {"-1\n", 0}, {"yes\n", 1}};
  for (const auto& [answer, status] : cases) {
    SCOPED_TRACE(answer);
    FakePlatform platform;
    Runtime local(platform);
    GameState week;
    fillPasswordTables(week);
    week.turn = 30;
    week.animalC = 201;
    platform.input = answer;
    int ended = support::exitStatusOf([&] { applyOutcome(local, week); });
    EXPECT_EQ(ended, status);
    EXPECT_EQ(week.cleared, 1);
    if (status == 1) {
      EXPECT_EQ(platform.error, support::errorReport(6101, "READ(CON)"));
    }
  }
}

TEST_F(Outcome, TheLosingPanelWaitsForALineHoldingSomething) {
  setWeek(6, 158, 61, -6, 15);
  // Enter alone and a line of blanks do not answer "Hit any key".
  EXPECT_EQ(apply("\n   \nx\n"), 0);
  EXPECT_EQ(fake.output, line("") + line(texts::kPanelMarks) + line("          6") +
                             str(texts::kTurnsTaken) + line(texts::kGameOverLost) +
                             line(texts::kPanelMarks) + line(texts::kHitAnyKey) + kStopTail);
  EXPECT_EQ(std::string(state.keyBuffer, kKeyBufferLength), "x         ");
  EXPECT_EQ(state.finalScore, 0);  // a lost game has no score
}

TEST_F(Outcome, ALoneAsteriskAtHitAnyKeyIsAnError) {
  setWeek(6, 158, 61, -6, 15);
  EXPECT_EQ(apply("*\n"), 1);
  EXPECT_EQ(fake.error, support::errorReport(6502, "READ(CON)"));
}

TEST_F(Outcome, TheFinalPanelScoresTheWeekAgain) {
  // After a clearing at turn 36 the game played on; at turn 42 animal B is
  // negative: 46989, 4608, -90, 309 score 15.
  setWeek(42, 46989, 4608, -90, 309);
  state.cleared = 1;
  state.highScore = 13;
  EXPECT_EQ(apply("k\n"), 0);
  EXPECT_EQ(fake.output, line("") + line(texts::kPanelMarks) + line("         42") +
                             str(texts::kTurnsTaken) + line(texts::kScoreLabel) + "         15" +
                             line(texts::kPasswordLabel) + "JL818880  " +
                             line(texts::kGameOverFinal) + line(texts::kPanelMarks) +
                             line(texts::kHitAnyKey) + kStopTail);
  EXPECT_EQ(state.finalScore, 15);
  EXPECT_EQ(state.highScore, 15);
}

}  // namespace
}  // namespace pakupaku
