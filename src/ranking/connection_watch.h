// Every connection the server holds, from its opening to its close, and
// where its request stands: waiting for its line and headers, its body, or
// its answer. A thread looks them over every kWatchInterval and closes each
// connection past its limit, however its bytes are spaced: the line and
// headers within kHeadLimit, the body within kBodyLimit (408, then the
// close). One client address (an IPv6 one by its /64) holds at most
// kConnectionsPerAddress connections, unless every connection comes from a
// reverse proxy, which bounds each client's share itself.
//
// When all but kRoomKept of kMostConnections are open, a new connection is
// still taken, and the one whose request has made the least progress is
// closed for it: the one whose request, its head or its body, has been
// awaited longest. A connection whose answer is being made is never closed
// so; when every connection is, the new one is. This was chosen over
// holding many more connections: any number of them can be filled from
// enough addresses, while closing the least progress always lets a new
// client in, and one that sends its request at once is done long before
// any that drips has sent its own, so it is the last chosen while it waits.
//
// A connection is closed by shutting its socket down, which the library
// sees as the client's end and closes it itself. The library says a
// connection is closed (closed()) before it closes the socket, and closed()
// waits for the watch's lock, so the watch never shuts down a descriptor
// that has been used again for something else.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "ranking/log.h"

namespace pakupaku::ranking {

class ConnectionWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // One connection.
  struct Held;

  // With `shares`, each address's share of the connections is bounded;
  // without, they all come from a reverse proxy in front.
  ConnectionWatch(Log& log, bool shares);
  // Ends the watch's thread; every connection must have been closed().
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // A connection just accepted on `socket` from `address`. It may be closed
  // at once (its address holds its share already), or another closed for it
  // (the server is full). Nothing when there is no memory for it; then the
  // connection is shut down at once.
  Held* opened(int socket, const sockaddr* address);
  // The library is about to close the connection's socket.
  void closed(Held* held);

  // The request's line and headers have arrived; a body follows or not.
  void headRead(Held* held, bool body);
  // The whole request has arrived: its answer is being made or sent.
  void requestRead(Held* held);
  // The request's answer has left: the connection waits for the next one.
  void answerSent(Held* held);
  // The requests the connection has begun, counting this one.
  std::size_t countRequest(Held* held);
  // When the watch closed the connection: the status it sent and its words
  // for the log (status 0: it closed it without an answer).
  struct Cut {
    int status = 0;
    std::string_view words;
  };
  Cut cutOf(Held* held);

  // The server stops: from now on a connection that waits for a request is
  // closed.
  void stopping();
  // Waits until no connection is left, or `deadline`; whether none is.
  bool emptyBy(Clock::time_point deadline);

 private:
  void watch();
  // Closes `held` (the lock held), sending `answer` first when not empty.
  void cut(Held& held, int status, std::string_view words, std::string_view answer);
  // The connection to close to make room for `besides`, or null.
  Held* leastProgress(const Held* besides);

  Log& log_;
  bool shares_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unordered_set<Held*> held_;
  std::unordered_map<std::string, unsigned> perAddress_;
  std::size_t open_ = 0;  // held and not being closed
  bool stopping_ = false;
  bool ending_ = false;
  std::thread watcher_;
};

// The part of `address` counted against kConnectionsPerAddress: an IPv4
// address whole (also when mapped into IPv6), an IPv6 address's first
// kAddressPrefixBits bits.
std::string addressShareOf(const sockaddr* address);

}  // namespace pakupaku::ranking
