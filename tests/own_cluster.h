// A PostgreSQL cluster of one test's own (tests/postgres_cluster), which the
// test may halt and resume, or stop in its tracks (every process of it sent
// SIGSTOP, as a machine that stalls would) and let go again, without
// troubling the cluster the other tests share.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pakupaku::support {

class OwnCluster {
 public:
  explicit OwnCluster(const std::filesystem::path& state) : state_(state) {
    run("start");
    std::ifstream file(state / "address");
    std::getline(file, address_);
  }
  ~OwnCluster() {
    if (!frozen_.empty()) thaw();
    run("stop");
  }
  OwnCluster(const OwnCluster&) = delete;
  OwnCluster& operator=(const OwnCluster&) = delete;

  const std::string& address() const { return address_; }
  // Stops the server as pg_ctl does, and starts it again on the same port;
  // true when done.
  bool halt() { return run("halt") == 0; }
  bool resume() { return run("resume") == 0; }

  // Stops every process of the cluster where it stands: the postmaster
  // first, so that it starts no other, then its children. False when the
  // cluster's processes cannot be found.
  bool freeze() {
    frozen_ = processes();
    if (frozen_.empty()) return false;
    for (const pid_t pid : frozen_) ::kill(pid, SIGSTOP);
    return true;
  }
  // Lets them run again, the children first.
  void thaw() {
    for (auto pid = frozen_.rbegin(); pid != frozen_.rend(); ++pid) ::kill(*pid, SIGCONT);
    frozen_.clear();
  }

 private:
  int run(const std::string& action) {
    const std::string command = std::string("'" PAKUPAKU_POSTGRES_CLUSTER "' ") + action + " '" +
                                state_.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str());
  }

  // The postmaster (the first line of its pid file), then each process
  // whose parent it is.
  std::vector<pid_t> processes() const {
    std::string folder;
    std::ifstream(state_ / "folder") >> folder;
    pid_t postmaster = 0;
    std::ifstream(std::filesystem::path(folder) / "cluster" / "postmaster.pid") >> postmaster;
    if (postmaster <= 0) return {};
    std::vector<pid_t> pids{postmaster};
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      // /proc/PID/stat: pid (command) state ppid …; the command may hold
      // spaces, so the fields are read after its last ')'.
      std::ifstream file(entry.path() / "stat");
      std::string stat;
      std::getline(file, stat);
      const std::size_t end = stat.rfind(')');
      if (end == std::string::npos) continue;
      std::istringstream rest(stat.substr(end + 1));
      std::string state;
      pid_t parent = 0;
      rest >> state >> parent;
      if (parent == postmaster) pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
  }

  std::filesystem::path state_;
  std::string address_;
  std::vector<pid_t> frozen_;
};

}  // namespace pakupaku::support
