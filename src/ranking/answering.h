// The threads that make the answers, apart from the threads that read and
// write the connections: a request that waits (for a connection to the
// database, a statement, a replay) holds up no other client, and its own
// connection rests, neither read nor timed out, until its answer is made.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pakupaku::ranking {

class Answering {
 public:
  explicit Answering(unsigned threads);
  // Stops, as stop() does.
  ~Answering();
  Answering(const Answering&) = delete;
  Answering& operator=(const Answering&) = delete;

  // Runs `job` on one of the threads, in the order given. False, and
  // nothing run, once stop() has begun.
  bool post(std::function<void()> job);

  // Takes no more jobs, runs those already taken to their end, and ends
  // the threads.
  void stop();

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pakupaku::ranking
