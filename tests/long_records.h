// Records of the largest game a replay takes, for the tests that hold the
// ranking server's memory and time bounds under the heaviest games.
#pragma once

#include <string>

namespace pakupaku::support {

// A record of kLargestRecord bytes, with the most screens a record makes: a
// won game played on at a terminal, then going from the menu to an amount
// prompt and back, a line at a time, up to the record limit (the last bytes
// blank lines). Each two-byte line is a read and a screen of its own.
// `variant` picks the won game (otherWonGame), so records of different
// variants are different games.
std::string largestRecord(int variant = 0);

}  // namespace pakupaku::support
