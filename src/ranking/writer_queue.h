// Writes that arrive together are done together: each caller queues its job
// and waits; the caller at the head of the queue leads, takes every job
// queued behind it (up to a bound), runs them as one batch on its own thread,
// then wakes the callers it ran and hands the lead to the next in the queue.
// So the store's entries that arrive while a commit waits for the disk share
// the next commit and its sync, and no thread is added to run them.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace pakupaku::ranking {

template <typename Job>
class WriterQueue {
 public:
  // `most` jobs at most in one batch.
  explicit WriterQueue(std::size_t most) : most_(std::max<std::size_t>(most, 1)) {}

  // Returns once `job` was run: in a batch this caller led, or one led by a
  // caller before it. `run` takes a batch (in the order the jobs came) and
  // settles each job in it, throwing nothing.
  template <typename Run>
  void join(Job& job, Run&& run) {
    Waiter me;
    me.job = &job;
    std::unique_lock lock(mutex_);
    queue_.push_back(&me);
    me.woken.wait(lock, [&] { return me.done || queue_.front() == &me; });
    if (me.done) return;
    const std::size_t count = std::min(queue_.size(), most_);
    std::vector<Job*> batch;
    batch.reserve(count);
    for (std::size_t at = 0; at < count; ++at) batch.push_back(queue_[at]->job);
    lock.unlock();
    run(std::span<Job* const>(batch));
    lock.lock();
    for (std::size_t at = 0; at < count; ++at) {
      Waiter* ran = queue_.front();
      queue_.pop_front();
      ran->done = true;
      if (ran != &me) ran->woken.notify_one();
    }
    if (!queue_.empty()) queue_.front()->woken.notify_one();
  }

  // How many jobs wait or run just now.
  std::size_t queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  struct Waiter {
    Job* job = nullptr;
    bool done = false;
    std::condition_variable woken;
  };

  const std::size_t most_;
  mutable std::mutex mutex_;
  std::deque<Waiter*> queue_;
};

}  // namespace pakupaku::ranking
