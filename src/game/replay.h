// A game's record and its replay. A record keeps every byte a game read from
// standard input, in order, and whether that input was a terminal. The game
// has no randomness, so replaying those bytes through the game's own main
// routine, on an in-memory platform, shows the same screens and reaches the
// same scores: a replay proves the scores a record's game showed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pakupaku {

// The largest record a replay takes; a whole game's answers are far smaller.
inline constexpr std::int32_t kLargestRecord = 64 * 1024;

// What a replay found, and the exit status `--replay` gives for it.
enum class ReplayStatus : int { cleared = 0, neverCleared = 1, badRecord = 2 };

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
  // The one line that says the outcome (or, for badRecord, what is wrong
  // with the record), without a line end.
  std::string line;
  // With `withScreens`: every byte the game wrote to the console, in the
  // game's code page, as a console showed it.
  std::string screens;
};

// The start of a record, written before the first byte of input.
std::string recordHeader(bool terminalInput);

// A whole record of a game that read `input` (for tests and the server's
// tools: the same bytes `--record` writes).
std::string recordOf(std::string_view input, bool terminalInput);

// Replays a record in memory: no console, no file read or written, no best
// score to start from. Always ends, since the end of input ends every game.
ReplayResult replayRecord(std::string_view record, bool withScreens = false);

}  // namespace pakupaku
