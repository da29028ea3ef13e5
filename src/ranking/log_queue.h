// The log's lines on their way to a slow sink (standard error, which
// journald may read late): a bounded queue that a thread of its own
// writes, so whoever logs only adds a line and never waits for a write.
// When the queue is full a line is dropped and counted; once the writer has
// caught up it writes a line that says how many were dropped.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace pakupaku::ranking {

// Log lines waiting for the log's writer; beyond, lines are dropped and
// counted, so a log that writes slowly never holds up a request.
inline constexpr std::size_t kLogQueueLines = 4096;

class LogQueue {
 public:
  // Writes to `write`, one line at a time, with at most `capacity` lines
  // waiting; `dropped`, when given, is told of each line dropped (it may be
  // called from any thread that logs).
  LogQueue(std::function<void(std::string_view)> write, std::size_t capacity,
           std::function<void()> dropped = {});
  // Writes the lines still waiting, then ends the writer.
  ~LogQueue();
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  // Adds one whole line, or drops it when the queue is full.
  void add(std::string_view line);

  // A sink for Log that adds to this queue; it must not outlive the queue.
  std::function<void(std::string_view)> sink();

 private:
  void writeLines();

  std::function<void(std::string_view)> write_;
  std::size_t capacity_;
  std::function<void()> dropped_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> lines_;
  std::uint64_t droppedSinceWritten_ = 0;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace pakupaku::ranking
