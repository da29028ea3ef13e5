/*
 * Runs the ranking binary as a child process for the tests and talks to it. The constructor starts
 * it on an ephemeral loopback port with standard error going to a temporary log file. It reads
 * standard output until the "serving" line to learn the public port and, if that line is there,
 * the metrics port, then closes that pipe. The child's pid is kept until kill or waitForExit sets
 * it to -1, after which signal, kill and the destructor leave it alone; otherwise the destructor
 * sends SIGTERM and waits up to the deadline. runRanking instead reads both outputs to their end
 * and returns them with the exit status.
 */
#include "ranking_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pakupaku::support {
namespace {

// One bound shared by the startup read, the shutdown wait and a whole runRanking run.
constexpr std::chrono::seconds kDeadline{20};

struct Spawned {
  pid_t pid = -1;
  int output = -1;
  int error = -1;
};

// Starts the server; with `largestFile`, under that file size limit, which
// the child inherits (the limit is this process's only while it spawns).
// With `errorFile`, its standard error goes to that descriptor, not a pipe.
Spawned spawn(const std::vector<std::string>& arguments,
              std::optional<std::uint64_t> largestFile = std::nullopt, int errorFile = -1) {
  std::vector<std::string> words{PAKUPAKU_RANKING_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int output[2];
  int error[2];
  // Close-on-exec keeps the parent's pipe ends out of the child; the dup2 copies onto 1 and 2 lose
  // that flag, so only they survive exec.
  if (pipe2(output, O_CLOEXEC) != 0 || pipe2(error, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe for the server");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null, so the server reads nothing from the test's own input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errorFile >= 0 ? errorFile : error[1], 2);
  Spawned spawned;
  rlimit saved{};
  // The current limit is saved so the parent gets it back right after the spawn.
  getrlimit(RLIMIT_FSIZE, &saved);
  if (largestFile) {
    rlimit limited = saved;
    limited.rlim_cur = static_cast<rlim_t>(*largestFile);
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  const int failed = posix_spawn(&spawned.pid, argv[0], &actions, nullptr, argv.data(), environ);
  if (largestFile) setrlimit(RLIMIT_FSIZE, &saved);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write ends so that reads see end of file once the child's copies close.
  close(output[1]);
  close(error[1]);
  if (failed != 0) {
    close(output[0]);
    close(error[0]);
    throw std::runtime_error("cannot start " + words[0]);
  }
  spawned.output = output[0];
  spawned.error = error[0];
  return spawned;
}

// Reads `descriptor` until `done` says enough or it ends; false at the
// deadline.
template <typename Done>
bool readUntil(int descriptor, std::string& text, std::chrono::steady_clock::time_point deadline,
               Done done) {
  char buffer[4096];
  while (!done(text)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{descriptor, POLLIN, 0};
    // A timeout or an interrupted poll loops back, recomputes the time left, and so meets the
    // deadline check.
    if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t count = read(descriptor, buffer, sizeof buffer);
    // End of file and a read error both count as finished, not as a missed deadline.
    if (count <= 0) return true;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return true;
}

// Waits for `pid` to end: its exit status, or -1 for a signal or the deadline
// (then it is killed).
int waitFor(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  // WNOHANG with 5 ms sleeps, rather than a blocking wait, lets the deadline be enforced.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A normal exit gives its code, so exit(3) yields 3; a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

RankingServer::RankingServer(const std::string& database, const std::vector<std::string>& arguments,
                             std::optional<std::uint64_t> largestFile) {
  std::vector<std::string> words{"--listen", "127.0.0.1:0", "--database", database};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // mkstemp fills in the X's in place, so name then holds the real path.
  char name[] = "/tmp/pakupaku-ranking-log.XXXXXX";
  const int logDescriptor = mkstemp(name);
  if (logDescriptor < 0) throw std::runtime_error("no file for the server's log");
  logFile_ = name;
  const Spawned spawned = spawn(words, largestFile, logDescriptor);
  // The child has its own copy of the log descriptor, so the parent's is no longer needed.
  close(logDescriptor);
  child_ = spawned.pid;
  // Standard error went to the log file, so the error pipe carries nothing.
  close(spawned.error);
  // The metrics' line, when they are served, comes before the line that
  // says where the server listens.
  std::string line;
  // The result is ignored: if the deadline passes first, the regex below finds no port and the
  // constructor throws.
  readUntil(spawned.output, line, std::chrono::steady_clock::now() + kDeadline,
            [](const std::string& text) {
              const std::size_t serving = text.find("serving ");
              return serving != std::string::npos &&
                     text.find('\n', serving) != std::string::npos;
            });
  close(spawned.output);
  std::smatch found;
  // Without a metrics line, metricsPort_ is left as it was.
  if (std::regex_search(line, found, std::regex(R"(metrics at http://127\.0\.0\.1:(\d+)/)"))) {
    metricsPort_ = std::stoi(found[1]);
  }
  if (!std::regex_search(line, found, std::regex(R"(serving http://127\.0\.0\.1:(\d+)/)"))) {
    // A throwing constructor runs no destructor, so the child and the log are cleaned up here.
    kill();
    unlink(logFile_.c_str());
    throw std::runtime_error("the server did not say where it listens: \"" + line + "\"");
  }
  port_ = std::stoi(found[1]);
}

RankingServer::~RankingServer() {
  if (!logFile_.empty()) unlink(logFile_.c_str());
  if (child_ < 0) return;
  ::kill(child_, SIGTERM);
  waitFor(child_, std::chrono::steady_clock::now() + kDeadline);
}

std::uint64_t RankingServer::peakMemory() const {
  std::ifstream status("/proc/" + std::to_string(child_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // For "VmHWM:   1234 kB", stoull skips the blanks and stops at " kB", giving 1234 * 1024
    // bytes.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;  // in kB
  }
  throw std::runtime_error("the server's status gives no VmHWM");
}

std::string RankingServer::log() const {
  std::ifstream file(logFile_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void RankingServer::kill() {
  if (child_ < 0) return;
  ::kill(child_, SIGKILL);
  waitFor(child_, std::chrono::steady_clock::now() + kDeadline);
  // Marked gone, so the destructor will not signal a reaped pid.
  child_ = -1;
}

void RankingServer::signal(int number) {
  if (child_ >= 0) ::kill(child_, number);
}

int RankingServer::waitForExit(std::chrono::seconds patience) {
  if (child_ < 0) return -1;
  const int status = waitFor(child_, std::chrono::steady_clock::now() + patience);
  child_ = -1;
  return status;
}

httplib::Client RankingServer::client(const char* from) const {
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(std::chrono::seconds(5));
  client.set_read_timeout(std::chrono::seconds(10));
  client.set_write_timeout(std::chrono::seconds(10));
  if (from != nullptr) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, from, &address.sin_addr) != 1) {
      throw std::invalid_argument(std::string("not an IPv4 address: ") + from);
    }
    // Called on each new socket before it connects.
    client.set_socket_options([address](int socket) {
      ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    });
  }
  return client;
}

RankingRun runRanking(const std::vector<std::string>& arguments) {
  const Spawned spawned = spawn(arguments);
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  RankingRun run;
  // Never stopping early, each read runs to end of file or the deadline.
  auto never = [](const std::string&) { return false; };
  readUntil(spawned.output, run.output, deadline, never);
  readUntil(spawned.error, run.error, deadline, never);
  close(spawned.output);
  close(spawned.error);
  // The same deadline bounds the wait, so the whole run is bounded by kDeadline and an overdue
  // child is killed.
  run.status = waitFor(spawned.pid, deadline);
  return run;
}

}  // namespace pakupaku::support
