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
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    full = lines_.size() >= capacity_;
    if (full) {
      ++droppedSinceWritten_;
    } else {
      lines_.emplace_back(line);
    }
  }
  if (full) {
    if (dropped_) dropped_();
    return;
  }
  ready_.notify_one();
}

std::function<void(std::string_view)> LogQueue::sink() {
  return [this](std::string_view line) { add(line); };
}

void LogQueue::writeLines() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
    if (lines_.empty()) return;  // stopping, and every line written
    std::deque<std::string> taken;
    taken.swap(lines_);
    lock.unlock();
    for (const std::string& line : taken) write_(line);
    lock.lock();
    // Caught up: say what was dropped meanwhile.
    if (lines_.empty() && droppedSinceWritten_ > 0) {
      const std::uint64_t dropped = std::exchange(droppedSinceWritten_, 0);
      lock.unlock();
      write_("log: " + std::to_string(dropped) + (dropped == 1 ? " line was" : " lines were") +
             " dropped, written faster than the log could take them\n");
      lock.lock();
    }
  }
}

}  // namespace pakupaku::ranking
