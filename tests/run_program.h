// Runs the built game as a child process in a directory of its own, with
// standard input from a pipe, and collects what it wrote and how it ended.
// PAKUPAKU_GAME_COMMAND, when set, is the command to run in its place (such as
// "wine build/windows/pakupaku.exe"), so the same expectations check another
// build of the game.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/test_directory.h"

namespace pakupaku::support {

struct ProgramRun {
  std::string output;  // standard output, byte for byte
  std::string error;   // standard error, byte for byte
  int status = -1;     // the exit status; -1 when a signal or the deadline ended it
};

// How long a game may run before the runner kills it and fails the test: a
// game left waiting for input fails at once instead of hanging the suite.
inline constexpr std::chrono::seconds kGameDeadline{60};

// The command that starts the game: the built game, or the words of
// PAKUPAKU_GAME_COMMAND (split at blanks) when it is set.
std::vector<std::string> gameCommand();

// Runs the game in `directory` with `input` as its whole standard input.
// `inChild`, when given, runs in the child just before the game starts (to
// lower a limit or put something else on standard input).
ProgramRun runProgram(const std::string& directory, const std::string& input,
                      const std::function<void()>& inChild = {});

// Runs the game with `arguments` after its name, in `directory`, with `input`
// as its whole standard input.
ProgramRun runProgramWithArguments(const std::string& directory,
                                   const std::vector<std::string>& arguments,
                                   const std::string& input = {});

// Runs the game with `first` on standard input; once standard output holds
// `marker`, calls `between` with the child's process id (to change a file or
// lower one of the child's limits while it runs), then gives the game `rest`
// and runs it to its end. `inChild` is as for runProgram; `arguments` follow
// the program's name.
ProgramRun runProgramWithPause(const std::string& directory, const std::string& first,
                               const std::string& marker,
                               const std::function<void(int childPid)>& between,
                               const std::string& rest, const std::function<void()>& inChild = {},
                               const std::vector<std::string>& arguments = {});

// Runs the game with `input` written one byte at a time, with `pause`
// between the bytes, as a program that types into a pipe would.
ProgramRun runProgramByteByByte(const std::string& directory, const std::string& input,
                                std::chrono::milliseconds pause);

std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& bytes);

// A test that runs the built game with arguments in a directory of its own.
class ProgramInDirectory : public ::testing::Test {
 protected:
  ProgramRun run(const std::vector<std::string>& arguments, const std::string& input = {}) {
    return runProgramWithArguments(directory.path(), arguments, input);
  }
  TestDirectory directory;
};

}  // namespace pakupaku::support
