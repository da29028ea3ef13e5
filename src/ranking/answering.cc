#include "ranking/answering.h"

#include <utility>

namespace pakupaku::ranking {

Answering::Answering(unsigned threads, std::size_t waiting) : waiting_(waiting) {
  threads_.reserve(threads);
  for (unsigned at = 0; at < threads; ++at) threads_.emplace_back([this] { serve(); });
}

Answering::~Answering() { stop(); }

Answering::Posted Answering::post(std::function<void()> job, const std::function<void()>& taken) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return Posted::stopped;
    if (jobs_.size() >= waiting_) return Posted::busy;
    jobs_.push_back(std::move(job));
    // Under the lock, so no thread begins the job before `taken` is done.
    taken();
  }
  ready_.notify_one();
  return Posted::taken;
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
