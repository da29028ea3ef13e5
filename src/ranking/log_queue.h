// The log's lines on their way to a slow sink (standard error, which
// journald may read late): a bounded queue that a thread of its own
// writes, so whoever logs only adds a line and never waits for a write.
// Woken by a line, the writer lets the lines that follow gather for
// kLogGather and writes them all at once, so a busy server writes its log
// in a few large writes, not one per request, and wakes the writer seldom.
// A line added to be written soon (a refusal, a store failure: lines an
// operator or a test looks for as the answer arrives) ends the gathering.
// When the queue is full a line is dropped and counted; once the writer has
// caught up it writes a line that says how many were dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace pakupaku::ranking {

// Log lines waiting for the log's writer; beyond, lines are dropped and
// counted, so a log that writes slowly never holds up a request.
inline constexpr std::size_t kLogQueueLines = 4096;

// How long the lines after a first one may gather before they are written
// with it.
inline constexpr std::chrono::milliseconds kLogGather{5};

class LogQueue {
 public:
  // Writes to `write` whole lines, several at a time (one call for the
  // lines gathered), with at most `capacity` lines waiting; `dropped`, when given, is told of each line dropped (it may be
  // called from any thread that logs).
  LogQueue(std::function<void(std::string_view)> write, std::size_t capacity,
           std::function<void()> dropped = {});
  // Writes the lines still waiting, then ends the writer.
  ~LogQueue();
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  // Adds one whole line, or drops it when the queue is full. With `soon`,
  // it and the lines gathered before it are written at once.
  void add(std::string_view line, bool soon = true);

  // Sinks for Log that add to this queue, the first for lines written soon,
  // the second for lines that may gather (access lines); they must not
  // outlive the queue.
  std::function<void(std::string_view)> sink();
  std::function<void(std::string_view)> gatheringSink();

 private:
  void writeLines();

  std::function<void(std::string_view)> write_;
  std::size_t capacity_;
  std::function<void()> dropped_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::string waiting_;  // the lines waiting, one after another
  std::size_t waitingLines_ = 0;
  bool soon_ = false;  // a line waiting is to be written soon
  std::uint64_t droppedSinceWritten_ = 0;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace pakupaku::ranking
