// The operator's log: one line per request (method, path, status, bytes,
// milliseconds), one per refused entry with its reason, one per store
// failure with the store's own words. Lines go whole to a sink (standard
// error, which journald keeps under the service, through a LogQueue, so no
// request waits for a write). Whatever a client sent is
// written with its control characters escaped, so no client can forge a
// line; the client's address is written only when the operator asks. The
// operator's metrics (metrics.h) count from the same calls, through a
// LogWatcher.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace pakupaku::ranking {

// One request as the access line tells it.
struct AccessLine {
  std::string_view peer;
  std::string_view method;
  std::string_view path;  // as sent, without the query
  int status = 0;
  std::uint64_t bytes = 0;  // the answer's body
  std::int64_t milliseconds = 0;
  // For a request that got no answer of the server's (status 0): how it
  // ended, such as "timed out".
  std::string_view ended;
  // The path as the server read it (decoded), which says the route; empty
  // when the request was not read that far.
  std::string_view route;
  std::chrono::nanoseconds took{0};
};

// The kinds of work a request may find busy, every turn at it taken (a
// submitted record's replay, or a game page's).
enum class Work { submission, gamePage };

// What counts the log's events besides its lines; its calls may come from
// several threads at once.
class LogWatcher {
 public:
  virtual ~LogWatcher() = default;
  virtual void access(const AccessLine& line) = 0;
  virtual void storeFailure() = 0;
  virtual void replayed(std::chrono::nanoseconds took) = 0;
  virtual void busy(Work) {}
};

class Log {
 public:
  // `write` takes each whole line, its line feed included; calls are one at
  // a time. With `addresses`, access lines begin with the client's address.
  // `watcher`, when given, must outlive the log. `writeAccess`, when given,
  // takes the access lines instead of `write`, one call at a time with it,
  // and may write them a little later (a LogQueue's gathering sink).
  Log(std::function<void(std::string_view)> write, bool addresses, LogWatcher* watcher = nullptr,
      std::function<void(std::string_view)> writeAccess = {});

  void access(const AccessLine& line);
  // A request refused (an entry, or its framing), with the status it got.
  void refused(int status, std::string_view reason);
  void storeFailure(std::string_view words);
  // A failure that is neither the client's nor the store's.
  void fault(std::string_view words);
  // How long a submitted record took to replay; written on no line, only
  // counted.
  void replayed(std::chrono::nanoseconds took);
  // A request answered 503 for want of a turn at `work`; written on no line
  // (its access line says it), only counted.
  void busy(Work work);
  // What the HTTP library itself says (a request it refused, a socket it
  // could not take).
  void library(std::string_view words);

 private:
  // Writes `text` with its line feed to `write`.
  void line(std::string text, const std::function<void(std::string_view)>& write);
  void line(std::string text) { line(std::move(text), write_); }

  std::function<void(std::string_view)> write_;
  std::function<void(std::string_view)> writeAccess_;
  bool addresses_;
  LogWatcher* watcher_;
  std::mutex mutex_;
};

// `text` with bytes below 0x20, 0x7F and the backslash written as \xNN, cut
// to `longest` bytes with "..." after it.
std::string escapeForLog(std::string_view text, std::size_t longest);

// A sink that writes each line to standard error at once.
std::function<void(std::string_view)> standardErrorSink();

}  // namespace pakupaku::ranking
