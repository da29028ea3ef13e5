/*
 * Implements a raw loopback TCP client over POSIX sockets, plus a scan for status lines. The
 * constructor opens one socket, optionally binds it to a source address, then connects. Every
 * other method works on that socket, and the destructor closes it. Sends loop until all bytes go
 * out, waits use poll, and reads append to received_.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace pakupaku::support {

RawClient::RawClient(int port, const char* from)
    : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (socket_ >= 0 && from != nullptr) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    if (inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
        bind(socket_, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
      // A throwing constructor never runs the destructor, so the socket is closed here before
      // throwing.
      close(socket_);
      throw std::runtime_error(std::string("cannot connect from ") + from);
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed socket() skips the bind above and is caught here together with a failed connect.
  if (socket_ < 0 ||
      connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (socket_ >= 0) close(socket_);
    throw std::runtime_error("cannot connect to the server");
  }
}

RawClient::~RawClient() { close(socket_); }

std::optional<std::chrono::steady_clock::time_point> RawClient::givenUpBy(
    std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    // Time left is rounded down to milliseconds, so less than 1 ms counts as passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd waiting{socket_, POLLIN, 0};
    // A timeout or poll error loops to recompute the time left. The peer's close also makes the
    // socket readable.
    if (poll(&waiting, 1, static_cast<int>(left.count())) > 0) return Clock::now();
  }
}

bool RawClient::givenUp() {
  pollfd waiting{socket_, POLLIN, 0};
  return poll(&waiting, 1, 0) > 0;
}

bool RawClient::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE, which
    // would kill the test process.
    const ssize_t count = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    sent += static_cast<std::size_t>(count);
  }
  return true;
}

std::uint64_t RawClient::stream(const std::function<std::string()>& next) {
  std::uint64_t sent = 0;
  for (;;) {
    pollfd answered{socket_, POLLIN, 0};
    // A zero timeout checks for an answer before each piece without blocking.
    if (poll(&answered, 1, 0) > 0) return sent;
    const std::string piece = next();
    if (piece.empty() || !send(piece)) return sent;
    sent += piece.size();
  }
}

void RawClient::finishSending() { shutdown(socket_, SHUT_WR); }

bool RawClient::readUntilClosed(std::chrono::milliseconds patience) {
  char buffer[16 * 1024];
  for (;;) {
    pollfd readable{socket_, POLLIN, 0};
    // Patience restarts after every read that returns bytes.
    if (poll(&readable, 1, static_cast<int>(patience.count())) <= 0) return false;
    const ssize_t count = recv(socket_, buffer, sizeof buffer, 0);
    if (count < 0 && errno == EINTR) continue;
    // A reset after the answer (the server closed with bytes unread) is a
    // close too.
    if (count <= 0) return true;
    received_.append(buffer, static_cast<std::size_t>(count));
  }
}

std::vector<int> statusesOf(const std::string& bytes) {
  std::vector<int> statuses;
  const std::string mark = "HTTP/1.1 ";
  for (std::size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at + 1)) {
    // A mark near the end with fewer than three bytes after it, such as a trailing "HTTP/1.1 20",
    // is skipped.
    if (at + mark.size() + 3 > bytes.size()) continue;
    statuses.push_back(std::stoi(bytes.substr(at + mark.size(), 3)));
  }
  return statuses;
}

}  // namespace pakupaku::support
