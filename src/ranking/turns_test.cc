// The turns at one kind of work: no more taken at once than there are, a
// turn given back goes to one who waits, and a wait ends, with a turn or
// without, never later than its deadline's worth of waiting.
#include "ranking/turns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace pakupaku::ranking {
namespace {

using std::chrono::milliseconds;

TEST(Turns, NoMoreAreTakenAtOnceThanThereAre) {
  Turns turns(3, 100);
  std::atomic<int> now = 0;
  std::atomic<int> most = 0;
  std::atomic<int> done = 0;
  std::vector<std::thread> workers;
  for (int at = 0; at < 24; ++at) {
    workers.emplace_back([&] {
      const std::optional<Turns::Turn> turn = turns.take(std::chrono::seconds(30));
      if (!turn) return;
      const int working = ++now;
      for (int seen = most; working > seen && !most.compare_exchange_weak(seen, working);) {
      }
      std::this_thread::sleep_for(milliseconds(5));
      --now;
      ++done;
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(done, 24);
  EXPECT_EQ(most, 3);
  EXPECT_EQ(turns.taken(), 0);
}

TEST(Turns, AWaitEndsWithoutATurnAndATurnGivenBackGoesToOneWaiting) {
  Turns turns(1, 1);
  std::optional<Turns::Turn> held = turns.take(milliseconds(0));
  ASSERT_TRUE(held);
  EXPECT_FALSE(held->waited());
  // Nobody gives it back: the wait ends, and how long it took is printed.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(turns.take(milliseconds(50)));
  const auto waited = std::chrono::steady_clock::now() - asked;
  EXPECT_GE(waited, milliseconds(50));
  std::printf("refused after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<milliseconds>(waited).count()));
  EXPECT_EQ(turns.waiting(), 0);
  // One waits, patiently; a second finds the one place to wait taken and is
  // refused at once; the first gets the turn given back.
  std::atomic<bool> got = false;
  std::thread waiting([&] {
    const std::optional<Turns::Turn> turn = turns.take(std::chrono::seconds(30));
    got = turn && turn->waited();
  });
  while (turns.waiting() == 0) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_FALSE(turns.take(std::chrono::seconds(30)));
  held.reset();
  waiting.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(turns.taken(), 0);
}

}  // namespace
}  // namespace pakupaku::ranking
