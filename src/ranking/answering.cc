#include "ranking/answering.h"

#include <utility>

namespace pakupaku::ranking {

Answering::Answering(unsigned threads) {
  threads_.reserve(threads);
  for (unsigned at = 0; at < threads; ++at) threads_.emplace_back([this] { serve(); });
}

Answering::~Answering() { stop(); }

bool Answering::post(std::function<void()> job) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

void Answering::stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void Answering::serve() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Jobs taken before the stop are run to their end: each holds a
      // connection that waits for its answer.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace pakupaku::ranking
