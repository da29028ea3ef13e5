#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "run_program.h"

namespace pakupaku::support {
namespace {

using Clock = std::chrono::steady_clock;

// How long the game may stay silent before a wait gives up: long enough for
// a slow sanitizer build or Wine starting under load, short enough that a
// hang fails the test.
constexpr std::chrono::seconds kPatience{30};

void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int millisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads one chunk, waiting until the deadline; false at the end of the stream
// or when nothing came.
bool readChunk(int fd, std::string& into, Clock::time_point deadline) {
  pollfd ready = {fd, POLLIN, 0};
  int got = ::poll(&ready, 1, millisecondsLeft(deadline));
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) return false;
  char chunk[4096];
  ssize_t count = ::read(fd, chunk, sizeof chunk);
  if (count < 0 && errno == EINTR) return true;
  // A terminal whose other side has closed reports EIO instead of the end.
  if (count <= 0) return false;
  into.append(chunk, static_cast<std::size_t>(count));
  return true;
}

void makePipe(int ends[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

// Opens a new pseudo-terminal: the test's side, and the name of the child's.
int openTerminal(char (&name)[128]) {
  int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return -1;
  if (::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0 ||
      ::ptsname_r(terminal, name, sizeof name) != 0) {
    ::close(terminal);
    return -1;
  }
  return terminal;
}

}  // namespace

bool pseudoTerminalAvailable() {
  char name[128];
  int terminal = openTerminal(name);
  if (terminal < 0) return false;
  int follower = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  ::close(terminal);
  if (follower < 0) return false;
  ::close(follower);
  return true;
}

GameSession::GameSession(const std::string& directory, Wiring wiring) : wiring_(wiring) {
  // Writing to a child that has gone must not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  int follower = -1;
  bool needsTerminal = wiring.input == Wire::terminal || wiring.output == Wire::terminal ||
                       wiring.error == Wire::terminal;
  if (needsTerminal) {
    char name[128];
    terminal_ = openTerminal(name);
    if (terminal_ < 0) throw std::runtime_error("no pseudo-terminal");
    follower = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (follower < 0) throw std::runtime_error("cannot open the pseudo-terminal");
  }
  std::vector<std::string> command = gameCommand();
  command.insert(command.end(), wiring.arguments.begin(), wiring.arguments.end());
  std::vector<char*> arguments;
  for (std::string& word : command) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (wiring.input != Wire::terminal) makePipe(in);
  if (wiring.output != Wire::terminal) makePipe(out);
  if (wiring.error != Wire::terminal) makePipe(err);
  // A reader gone before the start: the child finds its pipe closed.
  if (wiring.output == Wire::closedPipe) closeIfOpen(out[0]);
  if (wiring.error == Wire::closedPipe) closeIfOpen(err[0]);

  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    ::setsid();
    if (follower >= 0) {
      // Raw: no line-end translation, no echo, no special keys.
      termios mode;
      ::tcgetattr(follower, &mode);
      ::cfmakeraw(&mode);
      if (wiring.lineMode) mode.c_lflag |= ICANON;
      ::tcsetattr(follower, TCSANOW, &mode);
    }
    ::dup2(wiring.input == Wire::terminal ? follower : in[0], STDIN_FILENO);
    ::dup2(wiring.output == Wire::terminal ? follower : out[1], STDOUT_FILENO);
    ::dup2(wiring.error == Wire::terminal ? follower : err[1], STDERR_FILENO);
    // The game has to protect itself from a closed pipe; it gets no help here.
    ::signal(SIGPIPE, SIG_DFL);
    ::setenv("LC_ALL", wiring.locale, 1);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execvp(arguments[0], arguments.data());
    ::_exit(127);
  }
  closeIfOpen(follower);
  closeIfOpen(in[0]);
  closeIfOpen(out[1]);
  closeIfOpen(err[1]);
  inputPipe_ = in[1];
  outputPipe_ = out[0];
  errorPipe_ = err[0];
}

GameSession::~GameSession() {
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  closeIfOpen(terminal_);
  closeIfOpen(inputPipe_);
  closeIfOpen(outputPipe_);
  closeIfOpen(errorPipe_);
}

bool GameSession::readOutput(Clock::time_point deadline) {
  int fd = wiring_.output == Wire::terminal ? terminal_ : outputPipe_;
  return fd >= 0 && readChunk(fd, pending_, deadline);
}

std::string GameSession::shown(std::size_t count) {
  Clock::time_point deadline = Clock::now() + kPatience;
  while (pending_.size() < count && readOutput(deadline)) {
  }
  std::string taken = pending_.substr(0, count);
  pending_.erase(0, taken.size());
  return taken;
}

std::string GameSession::shownUntil(const std::function<bool(const std::string&)>& enough) {
  Clock::time_point deadline = Clock::now() + kPatience;
  while (!enough(pending_) && readOutput(deadline)) {
  }
  return std::exchange(pending_, std::string());
}

void GameSession::type(std::string_view bytes) {
  int fd = wiring_.input == Wire::terminal ? terminal_ : inputPipe_;
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void GameSession::endInput() {
  if (wiring_.input == Wire::terminal) {
    closeIfOpen(terminal_);
  } else {
    closeIfOpen(inputPipe_);
  }
}

Ending GameSession::finish() {
  Ending ending;
  Clock::time_point deadline = Clock::now() + kPatience;
  while (readOutput(deadline)) {
  }
  ending.shown = std::move(pending_);
  pending_.clear();
  if (errorPipe_ >= 0) {
    while (readChunk(errorPipe_, ending.error, deadline)) {
    }
  }
  int status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(child_, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == child_) {
    child_ = -1;
    ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return ending;
}

}  // namespace pakupaku::support
