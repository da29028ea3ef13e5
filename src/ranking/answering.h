// The threads that make the answers, apart from the threads that read and
// write the connections: a request that waits (for a connection to the
// database, a statement, a replay) holds up no other client, and its own
// connection rests, neither read nor timed out, until its answer is made.
// The jobs waiting for a thread are bounded: one more is refused, and its
// request answered at once that the server is busy.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pakupaku::ranking {

class Answering {
 public:
  // `threads` threads; at most `waiting` jobs wait for one of them.
  Answering(unsigned threads, std::size_t waiting);
  // Stops, as stop() does.
  ~Answering();
  Answering(const Answering&) = delete;
  Answering& operator=(const Answering&) = delete;

  enum class Posted { taken, busy, stopped };

  // Takes `job` to run on one of the threads, in the order given, calling
  // `taken` first (before the job can begin) when it does. Refuses it, and
  // calls nothing, when `waiting` jobs wait already or once stop() has
  // begun.
  Posted post(std::function<void()> job, const std::function<void()>& taken);

  // Takes no more jobs, runs those already taken to their end, and ends
  // the threads.
  void stop();

 private:
  void serve();

  std::size_t waiting_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pakupaku::ranking
