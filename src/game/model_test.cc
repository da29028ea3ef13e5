/*
 * Checks advanceWeek by setting up a GameState, advancing it one week and comparing chosen fields
 * with expected values, then by running five weeks in a row from the default state. The cases pin
 * the single-precision rates, truncation toward zero, which weeks decline, the calendar, and the
 * 32-bit wrap of a population and of the turn.
 */
#include "game/model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace pakupaku {
namespace {

// Sets the turn and the four populations; every other field keeps GameState's default.
GameState at(std::int32_t turn, std::int32_t plants, std::int32_t animalA, std::int32_t animalB,
             std::int32_t animalC) {
  GameState state;
  state.turn = turn;
  state.plants = plants;
  state.animalA = animalA;
  state.animalB = animalB;
  state.animalC = animalC;
  return state;
}

// One expected field: the label printed when it differs, the member read through state.*member,
// and its value.
struct Expect {
  const char* field;
  std::int32_t GameState::*member;
  std::int32_t value;
};

Expect plants(std::int32_t v) { return {"plants", &GameState::plants, v}; }
Expect animalA(std::int32_t v) { return {"animalA", &GameState::animalA, v}; }
Expect animalB(std::int32_t v) { return {"animalB", &GameState::animalB, v}; }
Expect animalC(std::int32_t v) { return {"animalC", &GameState::animalC, v}; }
Expect turn(std::int32_t v) { return {"turn", &GameState::turn, v}; }
Expect declineStep(std::int32_t v) { return {"declineStep", &GameState::declineStep, v}; }
Expect year(std::int32_t v) { return {"year", &GameState::year, v}; }
Expect month(std::int32_t v) { return {"month", &GameState::month, v}; }
Expect week(std::int32_t v) { return {"week", &GameState::week, v}; }

struct AdvanceCase {
  const char* name;
  GameState before;
  std::vector<Expect> after;
};

// For the wrapping case: turn kMax plus one wraps to kMin, and elapsed comes back to kMax. kMax %
// 4 is 3, so there is no decline and it is week 4; kMax / 4 is 536870911, which is 7 mod 12, so
// month 8; kMax / 48 is 44739242, so year 44739243.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(AdvanceWeek, OneWeekFromGivenStates) {
  // Turn 29 traced: elapsed 28 is a multiple of 4 and the turn is at least 29, so declineStep is
  // 28; 86 x 1.1f is about 94.6, less sqrt(28) x 2.8f, about 14.8, leaves about 79.8, truncated to
  // 79. At turn 37, 223.3 - 6 x 2.8 = 206.5 gives 206.
  const AdvanceCase cases[] = {
      // A predator of 0 takes nothing, which shows the growth step on its own.
      {"plants grow 200 -> 240", at(1, 200, 0, 30, 10), {plants(240)}},
      {"animal A grows 80 -> 91 (1.15f is below 1.15)", at(1, 200, 80, 0, 10), {animalA(91)}},
      {"animal B grows 30 -> 33", at(1, 200, 80, 30, 0), {animalB(33)}},
      {"first week from the start values (animal A would be 71 with the decimal 1.15)",
       GameState{},
       {plants(186), animalA(70), animalB(25), animalC(11), turn(2), declineStep(0), year(1),
        month(1), week(2)}},
      {"animal A grows 20 -> 22, not 23", at(1, 0, 20, 0, 0), {animalA(22)}},
      {"animal A 17 eaten by 29: trunc(-0.99...) is 0, not -1", at(1, 0, 17, 29, 0), {animalA(0)}},
      {"animal B grows 9 -> 10, eaten by 7 leaves 4 (5 with the decimal 1.4)",
       at(1, 0, 0, 9, 7),
       {animalB(4)}},
      {"first week of month 7 has no decline yet",
       at(24, 0, 0, 0, 10),
       {turn(25), declineStep(0), animalC(11)}},
      {"turn 29 declines animal C 86 -> 79",
       at(28, 0, 0, 0, 86),
       {turn(29), declineStep(28), animalC(79)}},
      {"turn 30 has no decline", at(29, 0, 0, 0, 86), {turn(30), declineStep(0), animalC(94)}},
      {"turn 31 has no decline", at(30, 0, 0, 0, 10), {turn(31), declineStep(0), animalC(11)}},
      {"turn 32 has no decline", at(31, 0, 0, 0, 10), {turn(32), declineStep(0), animalC(11)}},
      {"turn 33 declines by step 32", at(32, 0, 0, 0, 0), {turn(33), declineStep(32)}},
      {"turn 37 declines animal C 203 -> 206 by root 6",
       at(36, 0, 0, 0, 203),
       {turn(37), declineStep(36), animalC(206)}},
      {"turn 49 is year 2, month 1, week 1",
       at(48, 0, 0, 0, 0),
       {turn(49), year(2), month(1), week(1)}},
      // 2e9 x 1.2f = 2400000095.37; its low 32 bits are 2400000095 - 2^32.
      {"plants grown past 2^31 come back negative",
       at(1, 2000000000, 0, 0, 0),
       {plants(-1894967201)}},
      // The week that began is the 2^31-1st since the start: 44739242 years
      // and 31 weeks, so week 4 of month 8.
      {"turn wraps from the largest value to the smallest",
       at(kMax, 0, 0, 0, 0),
       {turn(kMin), declineStep(0), year(44739243), month(8), week(4)}},
  };
  for (const AdvanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameState state = c.before;
    advanceWeek(state);
    // Only the fields a case lists are compared; any others may change freely.
    for (const Expect& e : c.after) {
      EXPECT_EQ(state.*e.member, e.value) << e.field;
    }
  }
}

// Each week advances from the one before, so one wrong value shows in every later row; animal B at
// -6 in turn 6 shows the model carrying on with a negative population.
TEST(AdvanceWeek, FiveWeeksWithoutAdditions) {
  struct Week {
    std::int32_t turn, plants, animalA, animalB, animalC;
  };
  const Week weeks[] = {
      {2, 186, 70, 25, 11}, {3, 176, 62, 20, 12}, {4, 169, 57, 13, 13},
      {5, 164, 56, 4, 14},  {6, 158, 61, -6, 15},
  };
  // The default state: its first week gives 186, 70, 25, 11 at turn 2, as the first-week case
  // above also expects.
  GameState state;
  for (const Week& w : weeks) {
    advanceWeek(state);
    SCOPED_TRACE(w.turn);
    EXPECT_EQ(state.turn, w.turn);
    EXPECT_EQ(state.plants, w.plants);
    EXPECT_EQ(state.animalA, w.animalA);
    EXPECT_EQ(state.animalB, w.animalB);
    EXPECT_EQ(state.animalC, w.animalC);
  }
}

}  // namespace
}  // namespace pakupaku
