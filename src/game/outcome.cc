#include "game/outcome.h"

#include <cstdint>

namespace pakupaku {
namespace {

constexpr float kAnimalCWeight = 1.5f;
constexpr float kScoreDivisor = 100.0f;
constexpr std::int32_t kSpeedBonus = 200;  // divided by the turn

// Truncates toward zero to 64 bits and keeps the low 32 bits, as the
// population model does. The score never leaves the 64-bit range; should it
// ever do so (or be a NaN), the result is 0 and nothing is converted out of
// range.
std::int32_t truncateToInt32(double value) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (!(value >= -kTwoTo63 && value < kTwoTo63)) {
    return 0;
  }
  const auto wide = static_cast<std::int64_t>(value);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
}

}  // namespace

// The turn only grows from 1, so it reaches 0 only after wrapping around 2^32
// turns; the speed bonus then counts as 0, as it does for every turn above 200.
std::int32_t computeScore(const GameState& state) {
  const std::int32_t base = state.plants / 100 + state.animalA / 20 + state.animalB / 5;
  const double weighted = static_cast<double>(state.animalC) *
                              static_cast<double>(kAnimalCWeight) +
                          static_cast<double>(base);
  const double scaled = weighted / static_cast<double>(kScoreDivisor);
  const std::int32_t speedBonus = state.turn == 0 ? 0 : kSpeedBonus / state.turn;
  return truncateToInt32(scaled + static_cast<double>(speedBonus));
}

void applyOutcome(Io& io, GameState& state) {
  (void)io;
  (void)state;
}

}  // namespace pakupaku
