// How long the store may take over one call: every read, write and health
// check runs against a deadline, fixed when the call begins, that covers the
// wait for a connection and every statement of the call. A call past its
// deadline is given up (its statement cancelled, its connection dropped and
// made again later) and answered 503, so a database that stalls costs a
// request seconds, never the length of the stall.
#pragma once

#include <chrono>

namespace pakupaku::ranking {

using Deadline = std::chrono::steady_clock::time_point;

// A page, a search or an entry's JSON: far beyond what a read takes on a
// healthy database (milliseconds), short enough that a reader waits little
// for a database that has stopped answering.
inline constexpr std::chrono::milliseconds kReadDeadline{2000};

// An entry (or a removal): longer than a read, since a commit waits for the
// disk and for other writers of the same key.
inline constexpr std::chrono::milliseconds kWriteDeadline{4000};

// The health probe's check: one round of a few statements, which a healthy
// database answers in milliseconds.
inline constexpr std::chrono::milliseconds kCheckDeadline{1000};

// A deadline that never comes, for the schema's migration, which however
// large the ranking is not cut short.
inline constexpr Deadline kNoDeadline = Deadline::max();

// The time left until `deadline`, never below zero.
inline std::chrono::milliseconds timeLeft(Deadline deadline) {
  const auto now = std::chrono::steady_clock::now();
  if (deadline <= now) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
}

}  // namespace pakupaku::ranking
