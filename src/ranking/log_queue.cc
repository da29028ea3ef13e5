#include "ranking/log_queue.h"

#include <utility>

namespace pakupaku::ranking {

LogQueue::LogQueue(std::function<void(std::string_view)> write, std::size_t capacity,
                   std::function<void()> dropped)
    : write_(std::move(write)), capacity_(capacity), dropped_(std::move(dropped)) {
  writer_ = std::thread([this] { writeLines(); });
}

LogQueue::~LogQueue() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_one();
  writer_.join();
}

void LogQueue::add(std::string_view line, bool soon) {
  bool full = false;
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    full = waitingLines_ >= capacity_;
    if (full) {
      ++droppedSinceWritten_;
    } else {
      // The first line wakes the writer, and a line to be written soon ends
      // its gathering; the others gather quietly.
      wake = waitingLines_ == 0 || (soon && !soon_);
      waiting_.append(line);
      ++waitingLines_;
      soon_ = soon_ || soon;
    }
  }
  if (full) {
    if (dropped_) dropped_();
    return;
  }
  if (wake) ready_.notify_one();
}

std::function<void(std::string_view)> LogQueue::sink() {
  return [this](std::string_view line) { add(line, true); };
}

std::function<void(std::string_view)> LogQueue::gatheringSink() {
  return [this](std::string_view line) { add(line, false); };
}

void LogQueue::writeLines() {
  // The lines being written; its memory is handed back to the queue, so a
  // steady log allocates nothing.
  std::string taken;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || waitingLines_ > 0; });
    if (waitingLines_ == 0) return;  // stopping, and every line written
    ready_.wait_for(lock, kLogGather, [this] { return stopping_ || soon_; });
    taken.clear();
    taken.swap(waiting_);
    waitingLines_ = 0;
    soon_ = false;
    const std::uint64_t dropped = std::exchange(droppedSinceWritten_, 0);
    lock.unlock();
    write_(taken);
    // Caught up: say what was dropped meanwhile.
    if (dropped > 0) {
      write_("log: " + std::to_string(dropped) + (dropped == 1 ? " line was" : " lines were") +
             " dropped, written faster than the log could take them\n");
    }
    lock.lock();
  }
}

}  // namespace pakupaku::ranking
