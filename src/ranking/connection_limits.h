// How long and how many: the limits that keep a slow or silent client from
// holding up the others. Each connection is served by one of a fixed number
// of threads; a connection that sends nothing is closed, and a request or an
// answer that stalls is dropped, after a few seconds. The manual page and the
// README state the same figures.
#pragma once

#include <chrono>
#include <cstddef>

namespace httplib {
class Server;
}

namespace pakupaku::ranking {

// Connections served at once; more wait in turn for a thread to come free.
inline constexpr std::size_t kServingThreads = 64;

// How long a connection may wait before its first request, or between two
// requests, before it is closed (whole seconds: the library counts them so).
inline constexpr std::chrono::seconds kIdleLimit{5};

// The longest pause while a request arrives or an answer leaves; a longer
// one drops the connection.
inline constexpr std::chrono::seconds kStallLimit{5};

// Requests served on one connection before it is closed.
inline constexpr std::size_t kRequestsPerConnection = 100;

// Gives `server` the limits above and its pool of serving threads.
void applyConnectionLimits(httplib::Server& server);

}  // namespace pakupaku::ranking
