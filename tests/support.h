// What the tests share: the game's scripted games, the run-time error report
// a stop writes, the stop line, the exit status a step ends the program with,
// and conversions between Shift-JIS and UTF-8 for expected texts.
// It takes the error table from the runtime and nothing from the game, so the
// tests of the runtime and the game use it (the layers check holds it there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pakupaku::support {

// The scripted games in tests/games, each a whole standard input (its
// README says what each one plays). Throws when the file cannot be read.
std::string gameScript(std::string_view fileName);

// The 19 weeks that clear the game at turn 19 with a score of 13, up to the
// continue prompt, which they leave unanswered.
const std::string& winningWeeks();

// A high-score file holding a best of 5, which the winning weeks' 13 beats.
inline const std::string kOldBest = "           5\r\n";

// The 29 weeks that clear the game at turn 30 with a score of 12, up to the
// continue prompt, which they leave unanswered.
const std::string& laterWinningWeeks();

// The won game (the winning weeks, stopped with 5 at the continue prompt) as
// other inputs give it: each plays the same weeks, and only bytes the game
// never took or the value reader passes over differ, or the record's header.
struct GameVariant {
  const char* what;
  std::string input;
  bool terminal = false;  // the record's header says its input was a terminal
};
const std::vector<GameVariant>& sameWonGame();

// Another won game for each `n` from 0 to 2^18 - 1: the winning weeks with
// one fewer added in week k wherever bit k of `n` is set, stopped with 5 at
// the continue prompt. Each clears the game with 13 and the password
// KN848880, as the won game does; otherWonGame(0) is the won game.
std::string otherWonGame(int n);

// Five weeks with nothing added, lost at turn 6, and a line for "Hit any key":
// the whole of a losing game.
const std::string& losingGame();

// The report a run-time error stop writes to standard error for error
// `number`: `statement` is the statement and the name it ran on as the report
// shows them, such as "READ(CON)" or "CLOSE(score.dat)"; empty for an error
// of no statement.
std::string errorReport(std::int32_t number, std::string_view statement = {});

// The program stop's line, and what a stop writes at the end of a run whose
// standard output is redirected: the last record's owed line end, the stop
// line, and the line end of the exit steps.
inline const std::string kStopLine = "Stop - Program terminated.";
inline const std::string kStopTail = "\r\n" + kStopLine + "\r\n\r\n";

// Runs `step`: the exit status it ended the program with, or -1 when it
// returned.
int exitStatusOf(const std::function<void()>& step);

// Shift-JIS bytes (code page 932) as UTF-8, and back, by the C library's
// tables. Throw when the bytes are not code page 932, or not UTF-8 of
// characters code page 932 has.
std::string utf8FromShiftJis(std::string_view shiftJis);
std::string shiftJisFromUtf8(std::string_view utf8);

}  // namespace pakupaku::support
