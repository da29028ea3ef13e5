#include "game/outcome.h"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
}  // namespace pakupaku
