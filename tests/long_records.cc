/*
 * Builds a replay record of exactly kLargestRecord bytes from a won game padded with menu round
 * trips.
 */
#include "long_records.h"

#include <cstddef>

#include "game/replay.h"
#include "support.h"

namespace pakupaku::support {

std::string largestRecord(int variant) {
  std::string input = otherWonGame(variant);
  input.resize(input.size() - 2);  // the "5" that would stop the game
  input += "0\n";
  const std::size_t header = recordOf("", true).size();
  // Round trips of four bytes are added while they still fit; the 0 to 3 bytes left are then
  // filled one blank line each.
  const auto largest = static_cast<std::size_t>(kLargestRecord);
  while (header + input.size() + 4 <= largest) input += "1\n0\n";
  while (header + input.size() < largest) input += "\n";
  return recordOf(input, true);
}

}  // namespace pakupaku::support
