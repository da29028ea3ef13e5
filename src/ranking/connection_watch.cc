/*
 * Follows each open connection from its opening to its close and shuts down those that break the
 * limits of connection_limits.h. Each socket gets one heap-allocated Held, reached through held_
 * and per-address counts under one mutex. The transport calls opened first, then headRead,
 * requestRead and answerSent as a request moves through head, body and answer, and closed at the
 * end. The constructor starts a thread that wakes every kWatchInterval to cut connections whose
 * head or body has stalled, while opened itself refuses a connection or makes room for it. A cut
 * records its status and words for cutOf, and the Held stays until closed.
 */
#include "ranking/connection_watch.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <new>
#include <string>

#include "ranking/connection_limits.h"

namespace pakupaku::ranking {

// A request moves from head to body (when it has one) to answer, and back to head once the answer
// is sent.
enum class Stage { head, body, answer };

struct ConnectionWatch::Held {
  int socket = -1;
  std::string share;
  Stage stage = Stage::head;
  // since is reset at every change of stage; begun is reset only when an answer has been sent.
  Clock::time_point since = Clock::now();  // when its stage began
  // When its request began to be awaited: its opening, or the end of its
  // previous answer.
  Clock::time_point begun = since;
  std::size_t requests = 0;
  // Set by cut, which has already lowered open_, so closed must not lower it again.
  bool closing = false;
  // A status of 0 means the connection was shut down without a raw answer.
  Cut cut;
};

namespace {

// An answer sent raw on the socket, the library having sent nothing on it
// since the connection's last answer.
std::string rawAnswer(int status, std::string_view reason, std::string_view words) {
  // Content-Length counts the words plus this newline: "busy" gives 5.
  const std::string body = std::string(words) + "\n";
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string secondsText(std::chrono::seconds seconds) {
  return std::to_string(seconds.count()) + " seconds";
}

// Built once, at the first call, from the limit's constant.
const std::string& headTooSlow() {
  static const std::string words =
      "the request's line and headers took longer than " + secondsText(kHeadLimit) + " to arrive";
  return words;
}

const std::string& bodyTooSlow() {
  static const std::string words =
      "the request's body took longer than " + secondsText(kBodyLimit) + " to arrive";
  return words;
}

const std::string& addressFull() {
  static const std::string words = "this address holds " + std::to_string(kConnectionsPerAddress) +
                                   " connections to the ranking already";
  return words;
}

constexpr std::string_view kMadeRoom = "closed to make room for a new connection";
constexpr std::string_view kNoRoom = "every connection is waiting for its answer";
constexpr std::string_view kStopping = "the server is stopping";

}  // namespace

// The key that per-address counting uses. IPv4 gives '4' and its four bytes. An IPv4-mapped IPv6
// address gives the same key, so one host counts once over both families. Other IPv6 addresses
// give '6' and their first kAddressPrefixBits / 8 = 8 bytes. A null address or any other family
// gives an empty key, which all such connections share.
std::string addressShareOf(const sockaddr* address) {
  if (address == nullptr) return {};
  // The family's mark, then the bytes counted. (Appended rather than added
  // to a literal, which GCC 12 misjudges as an overlapping copy at -O3.)
  std::string share;
  const auto keep = [&share](char family, const void* bytes, std::size_t count) {
    share.reserve(1 + count);
    share.push_back(family);
    share.append(static_cast<const char*>(bytes), count);
  };
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    keep('4', &v4->sin_addr, 4);
  } else if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    const auto* bytes = reinterpret_cast<const char*>(&v6->sin6_addr);
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
      // Bytes 12 to 15 of a mapped address hold its IPv4 address.
      keep('4', bytes + 12, 4);
    } else {
      keep('6', bytes, kAddressPrefixBits / 8);
    }
  }
  return share;
}

ConnectionWatch::ConnectionWatch(Log& log, bool shares) : log_(log), shares_(shares) {
  watcher_ = std::thread([this] { watch(); });
}

ConnectionWatch::~ConnectionWatch() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  watcher_.join();
  for (Held* held : held_) delete held;
}

ConnectionWatch::Held* ConnectionWatch::opened(int socket, const sockaddr* address) {
  // When this allocation fails, the socket is shut down and nullptr is returned; every other
  // member takes nullptr and does nothing.
  Held* held = new (std::nothrow) Held;
  if (held == nullptr) {
    ::shutdown(socket, SHUT_RDWR);
    return nullptr;
  }
  held->socket = socket;
  std::unique_lock<std::mutex> lock(mutex_);
  // The key and both inserts may allocate. Erasing from held_ is harmless if its insert never
  // happened, and a map increment that threw never took place.
  try {
    held->share = addressShareOf(address);
    held_.insert(held);
    ++perAddress_[held->share];
  } catch (const std::bad_alloc&) {
    held_.erase(held);
    delete held;
    ::shutdown(socket, SHUT_RDWR);
    return nullptr;
  }
  // open_ counts the connections not yet cut, this one included.
  ++open_;
  // The checks run in a fixed order: stopping first, then the per-address cap (only when shares_
  // is set), then room. With 64 per address, an address's 65th connection is refused.
  if (stopping_) {
    cut(*held, 0, kStopping, {});
  } else if (shares_ && perAddress_[held->share] > kConnectionsPerAddress) {
    cut(*held, 503, addressFull(), rawAnswer(503, "Service Unavailable", addressFull()));
  } else if (open_ > kMostConnections - kRoomKept) {
    // Another connection is closed in place of the new one. Only when every other connection is
    // already cut or waiting for its answer is the new one refused.
    if (Held* least = leastProgress(held)) {
      cut(*least, 0, kMadeRoom, {});
    } else {
      cut(*held, 503, kNoRoom, rawAnswer(503, "Service Unavailable", kNoRoom));
    }
  }
  return held;
}

// Drops the address's count and erases its entry at zero, so the map holds only addresses still
// connected.
void ConnectionWatch::closed(Held* held) {
  if (held == nullptr) return;
  bool empty = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_.erase(held);
    const auto share = perAddress_.find(held->share);
    if (share != perAddress_.end() && --share->second == 0) perAddress_.erase(share);
    if (!held->closing) --open_;
    empty = held_.empty();
  }
  delete held;
  // Wakes emptyBy once the last connection is gone.
  if (empty) changed_.notify_all();
}

// body says whether a body follows; without one, the request goes straight to awaiting its answer.
void ConnectionWatch::headRead(Held* held, bool body) {
  if (held == nullptr) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  held->stage = body ? Stage::body : Stage::answer;
  held->since = Clock::now();
}

void ConnectionWatch::requestRead(Held* held) {
  if (held == nullptr) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  held->stage = Stage::answer;
  held->since = Clock::now();
}

void ConnectionWatch::answerSent(Held* held) {
  if (held == nullptr) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  held->stage = Stage::head;
  held->since = Clock::now();
  // Resetting begun only here lets leastProgress rank connections by time since their request
  // began to be awaited, across head and body alike.
  held->begun = held->since;
}

std::size_t ConnectionWatch::countRequest(Held* held) {
  if (held == nullptr) return 0;
  const std::lock_guard<std::mutex> lock(mutex_);
  // Returns the count including this request, so the first request gives 1.
  return ++held->requests;
}

ConnectionWatch::Cut ConnectionWatch::cutOf(Held* held) {
  if (held == nullptr) return {};
  const std::lock_guard<std::mutex> lock(mutex_);
  // Copied under the lock, since the watcher thread may write cut concurrently.
  return held->cut;
}

void ConnectionWatch::stopping() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // Wakes the watcher at once, so connections awaiting a head are cut without waiting out the
  // interval.
  changed_.notify_all();
}

bool ConnectionWatch::emptyBy(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  // True once held_ is empty, false if the deadline passes first.
  return changed_.wait_until(lock, deadline, [this] { return held_.empty(); });
}

// Callers hold mutex_. MSG_DONTWAIT keeps the send from blocking under the lock, and MSG_NOSIGNAL
// avoids SIGPIPE from a gone peer. shutdown leaves the descriptor open, and the Held stays in
// held_ until closed.
void ConnectionWatch::cut(Held& held, int status, std::string_view words, std::string_view answer) {
  if (!answer.empty()) {
    // As much as the socket takes at once; the client may read it or not.
    (void)::send(held.socket, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  ::shutdown(held.socket, SHUT_RDWR);
  held.closing = true;
  held.cut = {status, words};
  --open_;
}

ConnectionWatch::Held* ConnectionWatch::leastProgress(const Held* besides) {
  Held* least = nullptr;
  for (Held* held : held_) {
    // Skips the new connection itself, those already cut, and those whose request is in and
    // waiting for its answer.
    if (held == besides || held->closing || held->stage == Stage::answer) continue;
    if (least == nullptr) {
      least = held;
      continue;
    }
    // The request awaited longest, whether its head or its body is still
    // coming: a connection just opened has taken no time yet, however little
    // it has sent, while one that drips has taken long for what it sent.
    if (held->begun < least->begun) least = held;
  }
  return least;
}

void ConnectionWatch::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ending_) {
    // Wakes on a notify or after the interval; the loop checks ending_ again either way.
    changed_.wait_for(lock, kWatchInterval);
    if (ending_) return;
    const Clock::time_point now = Clock::now();
    for (Held* held : held_) {
      if (held->closing) continue;
      // While stopping, only connections awaiting a head are cut. A body in flight still runs
      // under kBodyLimit, and an answer under way is left alone.
      if (held->stage == Stage::head && stopping_) {
        cut(*held, 0, kStopping, {});
      } else if (held->stage == Stage::head && now - held->since > kHeadLimit) {
        // Logged before the cut, under the watch's lock.
        log_.refused(408, headTooSlow());
        cut(*held, 408, headTooSlow(), rawAnswer(408, "Request Timeout", headTooSlow()));
      } else if (held->stage == Stage::body && now - held->since > kBodyLimit) {
        log_.refused(408, bodyTooSlow());
        cut(*held, 408, bodyTooSlow(), rawAnswer(408, "Request Timeout", bodyTooSlow()));
      }
    }
  }
}

}  // namespace pakupaku::ranking
