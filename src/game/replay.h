// A game's record and its replay. A record keeps every byte a game read from
// standard input, in order, and whether that input was a terminal. The game
// has no randomness, so replaying those bytes through the game's own main
// routine, on an in-memory platform, shows the same screens and reaches the
// same scores: a replay proves the scores a record's game showed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/record_header.h"

namespace pakupaku {

// The largest record a replay takes; a whole game's answers are far smaller.
inline constexpr std::int32_t kLargestRecord = 64 * 1024;

// What a replay found, and the exit status `--replay` gives for it.
enum class ReplayStatus : int { cleared = 0, neverCleared = 1, badRecord = 2 };

// One screen of a replayed game: what the console showed up to a read of
// standard input, and the bytes that read took (at a terminal, the line the
// player typed, which the terminal showed as it was typed).
struct ReplayScreen {
  std::string shown;  // in the game's code page, as written to the console
  std::string typed;  // empty for the last screen, after which nothing was read
};

struct ReplayResult {
  ReplayStatus status = ReplayStatus::badRecord;
  // cleared: the best score the game showed (the one its high-score page
  // states), the calendar date that score was made at, and its password's
  // eight significant characters.
  std::int32_t score = 0;
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t week = 0;
  std::string password;
  // cleared: the game's identity (game/play_log.h), the same for every
  // record of the same game, whatever bytes its answers came in.
  std::string identity;
  // The one line that says the outcome (or, for badRecord, what is wrong
  // with the record), without a line end.
  std::string line;
  // With `withScreens`: the whole game as the console showed it, screen by
  // screen. `--replay FILE --screens` prints each screen's shown bytes, then
  // its typed bytes, in order.
  std::vector<ReplayScreen> screens;
};

// A whole record of a game that read `input` (for tests and the server's
// tools: the same bytes `--record` writes).
std::string recordOf(std::string_view input, bool terminalInput);

// Replays a record in memory: no console, no file read or written, no best
// score to start from. Always ends, since the end of input ends every game.
ReplayResult replayRecord(std::string_view record, bool withScreens = false);

}  // namespace pakupaku
