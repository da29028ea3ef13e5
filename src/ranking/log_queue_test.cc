#include "ranking/log_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace pakupaku::ranking {
namespace {

// A sink that holds its first write until let go, as a log that has stopped
// reading would.
struct HeldSink {
  std::mutex mutex;
  std::condition_variable changed;
  bool writing = false;
  bool letGo = false;
  std::string written;

  void write(std::string_view line) {
    std::unique_lock<std::mutex> lock(mutex);
    writing = true;
    changed.notify_all();
    changed.wait(lock, [this] { return letGo; });
    written += line;
  }
};

TEST(LogQueue, AFullQueueDropsLinesAndSaysHowManyOnceItCatchesUp) {
  HeldSink sink;
  std::atomic<int> counted = 0;
  {
    LogQueue queue([&sink](std::string_view line) { sink.write(line); }, 2, [&] { ++counted; });
    queue.add("first\n");
    {
      std::unique_lock<std::mutex> lock(sink.mutex);
      ASSERT_TRUE(
          sink.changed.wait_for(lock, std::chrono::seconds(10), [&] { return sink.writing; }));
    }
    // The writer holds "first"; two lines fit behind it, three do not.
    for (const char* line : {"second\n", "third\n", "lost\n", "lost\n", "lost\n"}) queue.add(line);
    EXPECT_EQ(counted, 3);
    {
      const std::lock_guard<std::mutex> lock(sink.mutex);
      sink.letGo = true;
    }
    sink.changed.notify_all();
  }  // the queue writes what waits before it ends
  EXPECT_EQ(sink.written,
            "first\nsecond\nthird\n"
            "log: 3 lines were dropped, written faster than the log could take them\n");
}

}  // namespace
}  // namespace pakupaku::ranking
