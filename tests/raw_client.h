// A raw TCP client for the ranking server's hostile-transport tests: it
// sends bytes exactly as given (broken framing, endless headers, a body
// streamed until the server answers) and reads whatever comes back until
// the server closes the connection or a deadline passes.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pakupaku::support {

class RawClient {
 public:
  // Connects to 127.0.0.1:`port`, from `from` when given (another loopback
  // address, such as "127.0.0.7"); throws when it cannot.
  explicit RawClient(int port, const char* from = nullptr);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // Sends all of `bytes`; false when the server no longer takes them.
  bool send(const std::string& bytes);

  // Sends the pieces `next` makes, one after another, until it makes an
  // empty one, the server answers (a byte to read) or it stops taking them.
  // The bytes sent.
  std::uint64_t stream(const std::function<std::string()>& next);

  // Ends the sending side, as a client that has sent all it will.
  void finishSending();

  // Reads until the server closes the connection or `patience` passes with
  // nothing read; whether it closed.
  bool readUntilClosed(std::chrono::milliseconds patience);
  bool readUntilClosed(std::chrono::seconds patience) {
    return readUntilClosed(std::chrono::milliseconds(patience));
  }

  const std::string& received() const { return received_; }

  // Waits for the server to give the connection up: to answer it or to close
  // it (a byte to read, or its end). When that was, or nothing at `deadline`.
  std::optional<std::chrono::steady_clock::time_point> givenUpBy(
      std::chrono::steady_clock::time_point deadline);
  // Whether the server has given the connection up already.
  bool givenUp();

 private:
  int socket_ = -1;
  std::string received_;
};

// The status of each answer in `bytes`, in order: each "HTTP/1.1 " and the
// three digits after it (no answer these tests get holds those words in its
// body).
std::vector<int> statusesOf(const std::string& bytes);

}  // namespace pakupaku::support
