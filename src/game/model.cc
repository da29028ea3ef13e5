// The population model: one week of growth and predation, animal C's monthly
// decline and the calendar. Every real-valued step is one double operation on
// the integer converted exactly and on the single-precision rate widened
// exactly; the build keeps multiply-add contraction off.
#include "game/model.h"

#include <cmath>
#include <cstdint>

#include "game/arithmetic.h"

namespace pakupaku {
namespace {

// The rates, as single-precision constants. Their exact binary32 values are
// what the model computes with; the nearest doubles to the decimals would give
// other results (80 animal A grow to 91, not 92, because 1.15f < 1.15).
constexpr float kPlantGrowth = 1.2f;
constexpr float kPlantLossDivisor = 1.5f;
constexpr float kAnimalAGrowth = 1.15f;
constexpr float kAnimalALossDivisor = 1.45f;
constexpr float kAnimalBGrowth = 1.12f;
constexpr float kAnimalBLossDivisor = 1.4f;
constexpr float kAnimalCGrowth = 1.1f;
constexpr float kAnimalCDecline = 2.8f;

// The decline starts with the first week of the eighth month.
constexpr std::int32_t kFirstDeclineTurn = 29;
constexpr std::int32_t kWeeksPerMonth = 4;
constexpr std::int32_t kWeeksPerYear = 48;
constexpr std::int32_t kMonthsPerYear = 12;

double widen(float constant) { return static_cast<double>(constant); }

double exact(std::int32_t value) { return static_cast<double>(value); }

}  // namespace

void advanceWeek(GameState& state) {
  // The week now beginning; `elapsed` is its 0-based index.
  state.turn = wrappingAdd(state.turn, 1);
  const std::int32_t elapsed = wrappingAdd(state.turn, -1);

  // Animal C's decline on the first week of every month from turn 29 on.
  state.declineStep =
      (state.turn >= kFirstDeclineTurn && elapsed % kWeeksPerMonth == 0) ? elapsed : 0;
  state.declineStepReal = static_cast<float>(state.declineStep);

  // Bottom up: each level grows, then loses a share to the level above,
  // whose value is still the one from before this week.
  state.plants = truncateToInt32(exact(state.plants) * widen(kPlantGrowth));
  state.plants =
      truncateToInt32(exact(state.plants) - exact(state.animalA) / widen(kPlantLossDivisor));
  state.animalA = truncateToInt32(exact(state.animalA) * widen(kAnimalAGrowth));
  state.animalA =
      truncateToInt32(exact(state.animalA) - exact(state.animalB) / widen(kAnimalALossDivisor));
  state.animalB = truncateToInt32(exact(state.animalB) * widen(kAnimalBGrowth));
  state.animalB =
      truncateToInt32(exact(state.animalB) - exact(state.animalC) / widen(kAnimalBLossDivisor));

  // Growth and decline of animal C in one expression, truncated once.
  const double declineRoot = std::sqrt(static_cast<double>(state.declineStepReal));
  state.animalC = truncateToInt32(exact(state.animalC) * widen(kAnimalCGrowth) -
                                  declineRoot * widen(kAnimalCDecline));

  // The calendar: four weeks a month, twelve months a year.
  state.year = elapsed / kWeeksPerYear + 1;
  state.month = (elapsed / kWeeksPerMonth) % kMonthsPerYear + 1;
  state.week = elapsed % kWeeksPerMonth + 1;
}

}  // namespace pakupaku
