// The pool lends each connection to one call at a time, and a call that
// finds none free waits its bounded time (or until its own deadline, when
// that comes first), then is refused in words; the counts say so.
#include "ranking/connection_pool.h"

#include <gtest/gtest.h>

#include <thread>

#include "ranking/sql_store.h"

namespace pakupaku::ranking {
namespace {

class Idle final : public SqlConnection {
 public:
  void begin(Access) override {}
  void commit() override {}
  void rollback() noexcept override {}
  Rows run(Statement, const Values&) override { return {}; }
  Rows read(Statement, const Values&) override { return {}; }
};

ConnectionPool poolOf(int count, std::chrono::milliseconds wait) {
  std::vector<std::unique_ptr<SqlConnection>> connections;
  for (int made = 0; made < count; ++made) connections.push_back(std::make_unique<Idle>());
  return ConnectionPool(std::move(connections), wait);
}

TEST(ConnectionPool, ACallWaitsForAConnectionThenGivesUpInWordsAndTheCountsSaySo) {
  ConnectionPool pool = poolOf(2, std::chrono::milliseconds(50));
  {
    const ConnectionPool::Lease first = pool.borrow();
    const ConnectionPool::Lease second = pool.borrow();
    EXPECT_NE(&*first, &*second);
    EXPECT_EQ(pool.stats().inUse, 2);
    try {
      pool.borrow();
      ADD_FAILURE() << "a third call was lent a connection";
    } catch (const StoreError& error) {
      EXPECT_NE(std::string(error.what()).find("busy"), std::string::npos) << error.what();
    }
  }
  const PoolStats stats = pool.stats();
  EXPECT_EQ(stats.connections, 2);
  EXPECT_EQ(stats.inUse, 0);
  EXPECT_EQ(stats.waited, 1u);
  EXPECT_EQ(stats.timedOut, 1u);
}

// A pool that would wait half a minute gives a call up at the call's own
// deadline.
TEST(ConnectionPool, ACallGivesUpWaitingAtItsDeadline) {
  using Clock = std::chrono::steady_clock;
  ConnectionPool pool = poolOf(1, std::chrono::seconds(30));
  const ConnectionPool::Lease held = pool.borrow();
  const auto asked = Clock::now();
  EXPECT_THROW(pool.borrow(asked + std::chrono::milliseconds(100)), StoreError);
  const auto waited = Clock::now() - asked;
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  // Generous: it is the half minute that must not be waited.
  EXPECT_LT(waited, std::chrono::seconds(10));
  EXPECT_EQ(pool.stats().timedOut, 1u);
}

TEST(ConnectionPool, AConnectionGivenBackGoesToTheCallWaitingForIt) {
  ConnectionPool pool = poolOf(1, std::chrono::seconds(30));
  std::optional<ConnectionPool::Lease> held(pool.borrow());
  std::thread giver([&] {
    while (pool.stats().waited == 0) std::this_thread::yield();
    held.reset();
  });
  const ConnectionPool::Lease taken = pool.borrow();
  giver.join();
  EXPECT_EQ(pool.stats().waited, 1u);
  EXPECT_EQ(pool.stats().timedOut, 0u);
  EXPECT_EQ(pool.stats().inUse, 1);
}

}  // namespace
}  // namespace pakupaku::ranking
