#include "ranking/writer_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace pakupaku::ranking {
namespace {

struct Job {
  int number = 0;
  int ranIn = -1;  // the batch that ran it
};

// The first caller leads a batch of itself alone, held until every other
// caller waits behind it; then the others run in batches of at most the
// bound, in the order they came, each job once, each caller back once its
// own job ran.
TEST(WriterQueue, CallersThatComeWhileABatchRunsShareTheNextBatchesUpToTheBound) {
  constexpr int kMost = 4;
  constexpr int kOthers = 10;
  WriterQueue<Job> queue(kMost);
  std::vector<std::vector<int>> batches;  // only the leader writes it
  std::atomic<bool> go = false;
  auto run = [&](std::span<Job* const> batch) {
    if (batches.empty()) {
      while (!go) std::this_thread::yield();
    }
    std::vector<int> numbers;
    for (Job* job : batch) {
      numbers.push_back(job->number);
      job->ranIn = static_cast<int>(batches.size());
    }
    batches.push_back(numbers);
  };
  std::vector<Job> jobs(kOthers + 1);
  std::thread first([&] {
    jobs[0].number = 0;
    queue.join(jobs[0], run);
  });
  while (queue.queued() != 1) std::this_thread::yield();
  std::vector<std::thread> others;
  for (int at = 1; at <= kOthers; ++at) {
    // One at a time, so that the queue's order is known.
    others.emplace_back([&, at] {
      jobs[static_cast<std::size_t>(at)].number = at;
      queue.join(jobs[static_cast<std::size_t>(at)], run);
      EXPECT_GE(jobs[static_cast<std::size_t>(at)].ranIn, 0) << "returned before its job ran";
    });
    while (queue.queued() != static_cast<std::size_t>(at + 1)) std::this_thread::yield();
  }
  go = true;
  first.join();
  for (std::thread& other : others) other.join();
  EXPECT_EQ(batches, (std::vector<std::vector<int>>{{0}, {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10}}));
  EXPECT_EQ(queue.queued(), 0u);
}

}  // namespace
}  // namespace pakupaku::ranking
