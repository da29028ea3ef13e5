/*
 * Starts the game as a child process in a given directory, with its three standard streams on
 * pipes, feeds it a script and collects both outputs and its exit status. Every public runner only
 * sets up runChild, differing in whether it waits for a marker before the rest of the input,
 * passes arguments after the program's name, or paces its writes. gameCommand chooses the command
 * line and checks the calling suite's label, so it belongs inside a running gtest test.
 * readWholeFile and writeWholeFile handle the files the tests compare byte for byte.
 */
#include "run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace pakupaku::support {

namespace {

// A suite that starts the built game must carry one of the CTest labels that
// let the test presets run it against another build; the build names the
// labelled suites (PAKUPAKU_LABELLED_SUITES, separated by colons). A suite
// missing there fails here instead of quietly running only on this build.
void expectLabelledSuite() {
  // Outside a running test there is no suite to check, so nothing is reported.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return;
  const std::string_view suite = test->test_suite_name();
  // With the list "A:B" and suite "B": "A" fails to match, the prefix "A:" is dropped, no colon is
  // left, and the whole "B" matches; a suite in neither place ends the loop with the failure.
  std::string_view labelled = PAKUPAKU_LABELLED_SUITES;
  for (;;) {
    std::size_t colon = labelled.find(':');
    if (labelled.substr(0, colon) == suite) return;
    if (colon == std::string_view::npos) break;
    labelled.remove_prefix(colon + 1);
  }
  ADD_FAILURE() << "The suite " << suite << " starts the built game but has no CTest label: "
                << "name it in game_suites or posix_game_suites in CMakeLists.txt";
}

}  // namespace

// The test harness alone reads PAKUPAKU_GAME_COMMAND; the game reads no
// environment.
std::vector<std::string> gameCommand() {
  expectLabelledSuite();
  const char* command = std::getenv("PAKUPAKU_GAME_COMMAND");
  if (command == nullptr || *command == '\0') return {PAKUPAKU_BINARY};
  std::vector<std::string> words;
  std::istringstream split(command);
  // Each blank-separated word becomes one argument; no quoting is honoured.
  for (std::string word; split >> word;) words.push_back(word);
  return words;
}

namespace {

using Clock = std::chrono::steady_clock;

// How the script goes to the game: all bytes the pipe takes at once, or a
// piece at a time with a pause after each.
struct Pace {
  std::size_t piece = 0;  // bytes per write; 0 for no limit
  std::chrono::milliseconds pause{0};
};

// Clamped at 0 because a negative poll timeout would wait with no limit.
int millisecondsUntil(Clock::time_point moment) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(moment - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

ProgramRun runChild(const std::string& directory, const std::string& first,
                    const std::string& marker, const std::function<void(int)>& between,
                    const std::string& rest, const std::function<void()>& inChild, Pace pace,
                    const std::vector<std::string>& extra = {}) {
  // A child that stops reading must not kill the test with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> command = gameCommand();
  command.insert(command.end(), extra.begin(), extra.end());
  std::vector<char*> arguments;
  // The pointers point into `command`, which must stay alive and unchanged until execvp.
  for (std::string& word : command) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  int in[2], out[2], err[2];
  // Close-on-exec keeps every unused pipe end out of the game, so it sees end of input once the
  // parent closes the write end; the descriptors dup2 makes carry no such flag.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // Status 126 marks a directory that could not be entered, apart from 127 for a command that
    // could not start.
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    if (inChild) inChild();
    ::execvp(arguments[0], arguments.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);

  // Feed standard input and drain both outputs together, so that neither
  // side can block the other however much either writes.
  ProgramRun run;
  std::string input = first;
  // While true, standard input stays open after `first` is fed, so the game waits rather than
  // seeing end of input before the marker.
  bool waiting = !marker.empty();  // for the marker, before `rest`
  std::size_t fed = 0;
  int inFd = in[1];
  int outFd = out[0], errFd = err[0];
  Clock::time_point deadline = Clock::now() + kGameDeadline;
  Clock::time_point nextWrite = Clock::now();
  bool late = false;
  while (outFd >= 0 || errFd >= 0) {
    // Closing the write end gives the game its end of input, only once all is fed and no `rest`
    // can still come.
    if (inFd >= 0 && fed == input.size() && !waiting) {
      ::close(inFd);
      inFd = -1;
    }
    if (Clock::now() >= deadline) {
      late = true;
      break;
    }
    bool feed = inFd >= 0 && fed < input.size();
    bool feedNow = feed && Clock::now() >= nextWrite;
    int timeout = millisecondsUntil(deadline);
    if (feed && !feedNow) timeout = std::min(timeout, millisecondsUntil(nextWrite));
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {feedNow ? inFd : -1, POLLOUT, 0}};
    // A failed poll, as on an interrupting signal, is retried; the deadline check above still ends
    // the loop.
    if (::poll(fds, 3, timeout) < 0) continue;
    char chunk[4096];
    for (int k = 0; k < 2; ++k) {
      int& fd = k == 0 ? outFd : errFd;
      // A hung-up pipe still reads: 0 at its end (or an error) closes that side, which is how the
      // loop learns both outputs are done.
      if (fd >= 0 && (fds[k].revents & (POLLIN | POLLHUP | POLLERR))) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
          (k == 0 ? run.output : run.error).append(chunk, static_cast<std::size_t>(got));
        } else {
          ::close(fd);
          fd = -1;
        }
      }
    }
    // The whole output is searched each time, so a marker split across two reads is still found.
    if (waiting && run.output.find(marker) != std::string::npos) {
      waiting = false;
      between(static_cast<int>(child));
      input += rest;
    }
    // A write to a pipe whose reader left fails rather than raising SIGPIPE, which is ignored
    // above; the failure closes standard input.
    if (feedNow && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      std::size_t size = input.size() - fed;
      // Pace{1, pause} from runProgramByteByByte gives one byte per write.
      if (pace.piece > 0) size = std::min(size, pace.piece);
      ssize_t put = ::write(inFd, input.data() + fed, size);
      if (put > 0) fed += static_cast<std::size_t>(put);
      if (put < 0) {
        ::close(inFd);
        inFd = -1;
      }
      nextWrite = Clock::now() + pace.pause;
    }
  }
  for (int fd : {inFd, outFd, errFd}) {
    if (fd >= 0) ::close(fd);
  }
  if (late) {
    ::kill(child, SIGKILL);
    ADD_FAILURE() << "the game was still running after " << kGameDeadline.count()
                  << " s (waiting for input?) and was killed; it had written:\n"
                  << run.output << run.error;
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A game killed for lateness counts as -1 even if it exited, as does one ended by a signal.
  run.status = WIFEXITED(status) && !late ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

ProgramRun runProgramWithPause(const std::string& directory, const std::string& first,
                               const std::string& marker, const std::function<void(int)>& between,
                               const std::string& rest, const std::function<void()>& inChild,
                               const std::vector<std::string>& arguments) {
  return runChild(directory, first, marker, between, rest, inChild, Pace{}, arguments);
}

ProgramRun runProgram(const std::string& directory, const std::string& input,
                      const std::function<void()>& inChild) {
  // An empty marker means no wait, so `between` and `rest` are never used.
  return runChild(directory, input, {}, {}, {}, inChild, Pace{});
}

ProgramRun runProgramWithArguments(const std::string& directory,
                                  const std::vector<std::string>& arguments,
                                  const std::string& input) {
  return runChild(directory, input, {}, {}, {}, {}, Pace{}, arguments);
}

ProgramRun runProgramByteByByte(const std::string& directory, const std::string& input,
                                std::chrono::milliseconds pause) {
  return runChild(directory, input, {}, {}, {}, {}, Pace{1, pause});
}

std::string readWholeFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void writeWholeFile(const std::string& path, const std::string& bytes) {
  // Truncation makes the file hold exactly `bytes`; binary mode keeps line ends as given.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

}  // namespace pakupaku::support
