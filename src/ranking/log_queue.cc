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

void LogQueue::add(std::string_view line) {
  bool full = false;
  bool first = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    full = waitingLines_ >= capacity_;
    if (full) {
      ++droppedSinceWritten_;
    } else {
      first = waitingLines_ == 0;
      waiting_.append(line);
      ++waitingLines_;
    }
  }
  if (full) {
    if (dropped_) dropped_();
    return;
  }
  // Only the first line wakes the writer; the others gather behind it.
  if (first) ready_.notify_one();
}

std::function<void(std::string_view)> LogQueue::sink() {
  return [this](std::string_view line) { add(line); };
}

void LogQueue::writeLines() {
  // The lines being written; its memory is handed back to the queue, so a
  // steady log allocates nothing.
  std::string taken;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || waitingLines_ > 0; });
    if (waitingLines_ == 0) return;  // stopping, and every line written
    ready_.wait_for(lock, kLogGather, [this] { return stopping_; });
    taken.clear();
    taken.swap(waiting_);
    waitingLines_ = 0;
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
