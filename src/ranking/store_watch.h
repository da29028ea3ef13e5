// What a store's connections tell the store about how its calls fare, for
// its health check and the operator's metrics: how many calls were given up
// at their deadline, and whether writes are failing for want of disk space
// (set by a write that fails so, with the database's words; cleared by a
// write that commits).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace pakupaku::ranking {

class StoreWatch {
 public:
  // A write failed for want of space; `freeBytes`, when known, is what the
  // file system had free just then.
  void full(std::string words, std::optional<std::uint64_t> freeBytes = std::nullopt) {
    std::lock_guard lock(mutex_);
    full_ = Full{std::move(words), freeBytes};
  }
  void wrote() {
    std::lock_guard lock(mutex_);
    full_.reset();
  }
  struct Full {
    std::string words;
    std::optional<std::uint64_t> freeBytes;
  };
  std::optional<Full> full() const {
    std::lock_guard lock(mutex_);
    return full_;
  }

  void expired() { ++expired_; }
  std::uint64_t expiredCount() const { return expired_.load(); }

 private:
  mutable std::mutex mutex_;
  std::optional<Full> full_;
  std::atomic<std::uint64_t> expired_ = 0;
};

}  // namespace pakupaku::ranking
