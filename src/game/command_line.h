// The command line: with no argument the game is played; otherwise the
// arguments ask for the usage, the version, a check of a score, a game played
// while its record is kept, or the replay of a record, and anything else is a
// usage error. Only the reading of the arguments is here;
// what each request does is up to the caller.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pakupaku {

enum class Request { play, help, version, checkScore, checkPage, record, replay, usageError };

struct CommandLine {
  Request request = Request::play;
  std::string score;     // checkScore: the score as typed
  std::string password;  // checkScore: the password as typed
  std::string page;      // checkPage: the page's file name, as the system names it
  std::string record;    // record and replay: the record's file name, as the system names it
  bool screens = false;  // replay: show the whole game, screen by screen
  std::string fault;     // usageError: what is wrong, in one line
};

// Reads the arguments that follow the program's name.
CommandLine readCommandLine(const std::vector<std::string>& arguments);

// The usage, for --help on standard output and after a usage error on
// standard error: lines ended by CR LF, like every line the program writes.
std::string_view usageText();

// The program's name and version, as --version shows it, without a line end.
std::string versionLine();

}  // namespace pakupaku
