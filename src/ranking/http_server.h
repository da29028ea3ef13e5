// The HTTP transport, on libmicrohttpd: turns each request on a connection
// into a Request record and sends the Response the service makes for it.
// A request's framing is checked from its headers before its body is read
// (framing.h), and so is the service's own admission, so a refused body is
// never taken; a refusal then closes the connection. Pipelined requests are
// answered in order, each connection's memory is bounded, and every request
// gets one access line in the log. The network threads never wait: an
// answer that needs the store or a replay is made on an answering thread
// (answering.h), whose queue is bounded; the connections' limits are kept
// by a watch (connection_watch.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ranking/log.h"
#include "ranking/request.h"

struct MHD_Daemon;

namespace pakupaku::ranking {

struct Service {
  // Called with the request's headers alone (no body, no form): an answer
  // refuses it before its body is read.
  std::function<std::optional<Response>(const Request&)> admit;
  // Called with the whole request on the network thread, before it is
  // queued for an answering thread: an answer made at once, never waiting on
  // the store, a replay or a lock held across them (the stylesheet, a
  // file); nothing sends the request on to `answer`. May be empty.
  std::function<std::optional<Response>(const Request&)> quick;
  // Called with the whole request on an answering thread. An exception that
  // escapes is a 500.
  std::function<Response(const Request&)> answer;
  // The answer that refuses a request the transport refuses itself (its
  // framing, a form that cannot be read, a failure), with its status and
  // words.
  std::function<Response(const Request&, int status, const std::string& words)> refuse;
};

// What the library's calls reach the service and the log through.
struct ServerContext;

class HttpServer {
 public:
  // Serves on `listening`, a bound and listening socket, which it takes and
  // closes. `service` and `log` must outlive the server. With
  // `behindProxy`, every connection comes from a reverse proxy, which bounds
  // each client's connections itself, so none is bounded by its address
  // here. Throws std::runtime_error when the library cannot start.
  HttpServer(int listening, Service service, Log& log, bool behindProxy = false);
  // Stops, as stop() does.
  ~HttpServer();
  // Stops taking connections at once (the listening socket is closed, so a
  // new one is refused), answers every request already read and lets the
  // answers leave, closing the connections as they end, within
  // kStopDeadline; then closes whatever is left.
  void stop();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

 private:
  std::unique_ptr<ServerContext> context_;
  MHD_Daemon* daemon_ = nullptr;
  bool stopped_ = false;
};

// Raises this process's soft limit on open files to what the server needs
// with its connections full (kDescriptorsNeeded), as far as the hard limit
// allows; nothing, or the words that say it could not.
std::optional<std::string> raiseDescriptorLimit();

}  // namespace pakupaku::ranking
