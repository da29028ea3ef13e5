// Runs the game (the built one, or PAKUPAKU_GAME_COMMAND) as a child whose standard streams are a
// pseudo-terminal or pipes, as a test asks, and lets the test play it as a person at a terminal
// does: wait until the game has shown something, then type. The terminal is raw, so bytes pass it
// untouched both ways and nothing is echoed, and the child's locale is a UTF-8 one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pakupaku::support {

enum class Wire : std::uint8_t {
  terminal,    // the pseudo-terminal
  pipe,        // a pipe to or from the test
  closedPipe,  // a pipe whose reader has gone before the game starts (outputs only)
};

struct Wiring {
  Wire input = Wire::terminal;
  Wire output = Wire::terminal;
  Wire error = Wire::terminal;
  // The terminal hands over whole lines and takes Ctrl+D as the end of
  // input; bytes still pass untranslated and unechoed.
  bool lineMode = false;
  // The child's locale: a UTF-8 one, whose language also picks the code page
  // of a Windows console under Wine (ja_JP.UTF-8 gives code page 932).
  const char* locale = "C.UTF-8";
  // What follows the program's name on its command line.
  std::vector<std::string> arguments = {};
};

// Whether this machine can open a pseudo-terminal at all.
bool pseudoTerminalAvailable();

struct Ending {
  std::string shown;  // what standard output showed after the last `shown` call
  std::string error;  // standard error, when it is a pipe
  int status = -1;    // the exit status; -1 when a signal or the timeout ended it
};

class GameSession {
 public:
  // Starts the game in `directory`. Throws std::runtime_error when the
  // terminal or the child cannot be had.
  GameSession(const std::string& directory, Wiring wiring);
  // Ends a child that still runs, by its process id.
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  // The next `count` bytes of standard output (with standard error, when both
  // are the terminal). Returns fewer when the output ends or nothing comes
  // for a while.
  std::string shown(std::size_t count);
  // What standard output shows until `enough` holds for it (or nothing more
  // comes for a while).
  std::string shownUntil(const std::function<bool(const std::string&)>& enough);
  // Sends bytes to standard input, as typed.
  void type(std::string_view bytes);
  // Ends standard input: closes its pipe, or hangs the terminal up (which
  // also ends what the test sees of output on the terminal).
  void endInput();
  // Waits for the game to end and collects the rest.
  Ending finish();

 private:
  // Reads what is there from the output into `pending_`; false at its end.
  bool readOutput(std::chrono::steady_clock::time_point deadline);

  Wiring wiring_;
  pid_t child_ = -1;
  int terminal_ = -1;    // the test's side of the pseudo-terminal
  int inputPipe_ = -1;   // the test's end of a standard-input pipe
  int outputPipe_ = -1;  // the test's end of a standard-output pipe
  int errorPipe_ = -1;   // the test's end of a standard-error pipe
  std::string pending_;  // output read but not yet handed out
};

}  // namespace pakupaku::support
