/*
 * Weeks are noted as bytes appended to one string; the identity is its prefix up to the length
 * noted at the last best.
 */
#include "game/play_log.h"

namespace pakupaku {

void noteWeek(PlayLog& log, int population, std::int32_t amount) {
  log.weeks += static_cast<char>(population);
  if (population == 0) return;
  // Only the low 16 bits are kept, so 250 is noted as the bytes 0 and 0xfa.
  const auto noted = static_cast<std::uint16_t>(amount);
  log.weeks += static_cast<char>(noted >> 8);
  log.weeks += static_cast<char>(noted & 0xffu);
}

void noteBest(PlayLog& log) { log.weeksAtBest = log.weeks.size(); }

std::string identityOf(const PlayLog& log) { return log.weeks.substr(0, log.weeksAtBest); }

}  // namespace pakupaku
