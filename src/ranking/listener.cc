/*
 * Resolves `host` and `port` to passive stream addresses and tries each in turn until one socket
 * binds and listens. That socket is returned non-blocking and close-on-exec, with the port it
 * really holds. `fault` keeps the last failure's text and is cleared on success.
 */
#include "ranking/listener.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pakupaku::ranking {

Listener listenOn(const std::string& host, int port) {
  Listener listener;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int failed = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); failed != 0) {
    listener.fault = gai_strerror(failed);
    return listener;
  }
  for (const addrinfo* each = found; each != nullptr; each = each->ai_next) {
    const int made = socket(each->ai_family, each->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                            each->ai_protocol);
    if (made < 0) {
      listener.fault = std::strerror(errno);
      continue;
    }
    const int on = 1;
    // SO_REUSEADDR lets a restarted server bind despite old connections in TIME_WAIT; its result
    // is not checked.
    setsockopt(made, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(made, each->ai_addr, each->ai_addrlen) != 0 || listen(made, SOMAXCONN) != 0) {
      listener.fault = std::strerror(errno);
      close(made);
      continue;
    }
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    // The port is read back from the socket, so asking for port 0 reports the one the kernel
    // chose.
    getsockname(made, reinterpret_cast<sockaddr*>(&bound), &size);
    listener.port =
        ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                                          : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    listener.socket = made;
    // Cleared because earlier candidates may have set it.
    listener.fault.clear();
    break;
  }
  freeaddrinfo(found);
  return listener;
}

}  // namespace pakupaku::ranking
