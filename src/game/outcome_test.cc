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

TEST(Outcome, TheWeekDecidesBetweenGoingOnLosingAndTheGoal) {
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

// Each panel, from a week that ends the game and has just been shown on the
// redirected console (so its line is open): the whole console output, the
// exit status and what the state keeps.
TEST(Outcome, EachEndingWeekShowsItsPanelWhole) {
  struct Case {
    const char* name;
    std::int32_t turn, plants, animalA, animalB, animalC;
    std::int32_t cleared;    // before the week
    std::int32_t highScore;  // before the week
    std::string input;
    int status;
    std::string error;  // the error number's report, if one stops the game
    std::string output;
    std::int32_t finalScore;
    std::int32_t highScoreAfter;
    std::string keyBuffer;  // after the week; empty when no key was asked for
  };
  const std::string lostPanel = line("") + line(texts::kPanelMarks) + line("          6") +
                                str(texts::kTurnsTaken) + line(texts::kGameOverLost) +
                                line(texts::kPanelMarks) + line(texts::kHitAnyKey);
  const std::string report6502 = support::errorReport(6502, "READ(CON)");
  const Case cases[] = {
      // 0, 0, 0, 201 at turn 30 score 9: letters for 9 and 2, digit characters
      // for 0, 9, 0, 0, 0, 0.
      {"the goal", 30, 0, 0, 0, 201, 0, 0, "5\n", 0, "",
       line("") + line(texts::kPanelMarks) + line(texts::kCongratulations) + line("         30") +
           str(texts::kTurnsTaken) + line(texts::kScoreLabel) + "          9" +
           line(texts::kPasswordLabel) + "BM898888  " + line(texts::kPanelMarks) +
           line(texts::kContinuePrompt) + kStopTail,
       9, 9, ""},
      // Enter alone and a line of blanks do not answer "Hit any key"; a lost
      // game has no score.
      {"lost", 6, 158, 61, -6, 15, 0, 0, "\n   \nx\n", 0, "", lostPanel + kStopTail, 0, 0,
       "x         "},
      // The exit steps end the line the panel left open.
      {"a lone asterisk at Hit any key", 6, 158, 61, -6, 15, 0, 0, "*\n", 1, report6502,
       lostPanel + "\r\n", 0, 0, ""},
      // After a clearing at turn 36 the game played on; at turn 42 animal B is
      // negative: 46989, 4608, -90, 309 score 15, which beats the best of 13.
      {"the end after the goal", 42, 46989, 4608, -90, 309, 1, 13, "k\n", 0, "",
       line("") + line(texts::kPanelMarks) + line("         42") + str(texts::kTurnsTaken) +
           line(texts::kScoreLabel) + "         15" + line(texts::kPasswordLabel) + "JL818880  " +
           line(texts::kGameOverFinal) + line(texts::kPanelMarks) + line(texts::kHitAnyKey) +
           kStopTail,
       15, 15, "k         "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    Runtime runtime(fake);
    runtime.console.lineOpen = true;  // the week has just been shown
    GameState state;
    fillPasswordTables(state);
    state.turn = c.turn;
    state.plants = c.plants;
    state.animalA = c.animalA;
    state.animalB = c.animalB;
    state.animalC = c.animalC;
    state.cleared = c.cleared;
    state.highScore = c.highScore;
    fake.input = c.input;
    EXPECT_EQ(support::exitStatusOf([&] { applyOutcome(runtime, state); }), c.status);
    EXPECT_EQ(fake.error, c.error);
    EXPECT_EQ(fake.output, c.output);
    EXPECT_EQ(state.finalScore, c.finalScore);
    EXPECT_EQ(state.highScore, c.highScoreAfter);
    if (!c.keyBuffer.empty()) {
      EXPECT_EQ(std::string(state.keyBuffer, kKeyBufferLength), c.keyBuffer);
    }
  }
}

TEST(Outcome, TheContinueAnswerPlaysOnOnlyForZero) {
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

}  // namespace
}  // namespace pakupaku
