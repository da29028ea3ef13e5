#include "ranking/http_server.h"

#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ranking/answering.h"
#include "ranking/connection_limits.h"
#include "ranking/connection_watch.h"
#include "ranking/framing.h"

namespace pakupaku::ranking {

struct ServerContext {
  ServerContext(Service served, Log& logged, bool behindProxy)
      : service(std::move(served)), log(logged), watch(logged, !behindProxy) {}

  Service service;
  Log& log;
  ConnectionWatch watch;
  Answering answering{kAnsweringThreads, kAnsweringQueue};
  // Once the server stops, every answer closes its connection.
  std::atomic<bool> stopping = false;
};

namespace {

using Context = ServerContext;

using Clock = std::chrono::steady_clock;

constexpr int kBadRequest = 400;
constexpr int kInternalError = 500;
constexpr int kUnavailable = 503;

// The bytes the form reader works in.
constexpr std::size_t kFormBuffer = 8 * 1024;

// One request on its way through the server, from its first line to the end
// of its answer.
struct Exchange {
  Request request;
  std::string rawUri;
  Clock::time_point began = Clock::now();
  bool started = false;
  bool lastOfConnection = false;  // the connection closes after its answer
  MHD_PostProcessor* form = nullptr;
  bool formUnreadable = false;
  // The service's answer, made on an answering thread while the connection
  // rested, until it is sent.
  std::optional<Response> answer;
  bool answered = false;
  int status = 0;
  std::uint64_t bytes = 0;

  Exchange() = default;
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;
  ~Exchange() {
    if (form != nullptr) MHD_destroy_post_processor(form);
  }
};

// The request line's target as sent, kept before the library decodes it.
// (No exception may leave a call from the library: a failure there ends the
// connection instead.)
void* beginExchange(void*, const char* uri, MHD_Connection*) {
  try {
    auto exchange = std::make_unique<Exchange>();
    exchange->rawUri = uri == nullptr ? "" : uri;
    return exchange.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

MHD_Result keepField(void* fields, MHD_ValueKind, const char* key, std::size_t keySize,
                     const char* value, std::size_t valueSize) {
  try {
    static_cast<std::vector<Field>*>(fields)->push_back(
        {std::string(key, keySize),
         value == nullptr ? std::string() : std::string(value, valueSize)});
    return MHD_YES;
  } catch (const std::exception&) {
    return MHD_NO;
  }
}

MHD_Result keepFormData(void* cls, MHD_ValueKind, const char* key, const char*, const char*,
                        const char*, const char* data, std::uint64_t offset, std::size_t size) {
  try {
    std::vector<Field>& form = static_cast<Exchange*>(cls)->request.form;
    if (offset == 0 || form.empty() || form.back().name != key) form.push_back({key, {}});
    form.back().value.append(data, size);
    return MHD_YES;
  } catch (const std::exception&) {
    return MHD_NO;
  }
}

// A query's value as forms send it: '+' stands for a blank, then %XX for
// any byte. Paths are decoded apart (readHead), where '+' is itself.
std::size_t unescapeQuery(void*, MHD_Connection*, char* text) {
  for (char* at = text; *at != '\0'; ++at) {
    if (*at == '+') *at = ' ';
  }
  return MHD_http_unescape(text);
}

// What the transport keeps of a connection from its opening to its close.
struct Connection {
  ConnectionWatch::Held* held = nullptr;  // the watch's record, when it took it
  std::string peer;                       // the client's numeric address
};

// The numeric text of `address`, or nothing.
std::string numericAddress(const sockaddr* address) {
  if (address == nullptr) return {};
  const socklen_t size =
      address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  char host[NI_MAXHOST] = "";
  if (getnameinfo(address, size, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return {};
  return host;
}

// The transport's record of the connection, made when it opened.
Connection* connectionOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  if (info == nullptr) return nullptr;
  return static_cast<Connection*>(info->socket_context);
}

// The watch's record of the connection.
ConnectionWatch::Held* heldOf(const Connection* connection) {
  return connection == nullptr ? nullptr : connection->held;
}

// Fills the request from the connection: its target split into path and
// query, the path decoded (a %00 in it stays a byte of the path), its
// headers, its query's parameters and its cookies.
void readHead(Exchange& exchange, MHD_Connection* connection, const Connection* kept,
              const char* method) {
  Request& request = exchange.request;
  request.method = method;
  const std::size_t question = exchange.rawUri.find('?');
  request.rawPath = exchange.rawUri.substr(0, question);
  std::string decoded = request.rawPath;
  decoded.resize(MHD_http_unescape(decoded.data()));
  request.path = std::move(decoded);
  MHD_get_connection_values_n(connection, MHD_HEADER_KIND, keepField, &request.headers);
  MHD_get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, keepField, &request.query);
  MHD_get_connection_values_n(connection, MHD_COOKIE_KIND, keepField, &request.cookies);
  if (kept != nullptr) request.peer = kept->peer;
}

MHD_Result send(Context& context, MHD_Connection* connection, Exchange& exchange,
               Response response, bool close) {
  MHD_Response* answer = nullptr;
  if (response.file.open()) {
    const std::uint64_t size = response.file.size();
    const int descriptor = response.file.release();
    answer = MHD_create_response_from_fd64(size, descriptor);
    if (answer == nullptr) ::close(descriptor);
    exchange.bytes = size;
  } else if (response.kept) {
    // The library sends the kept bytes as they are and lets go of them when
    // the answer is done with.
    const std::string& bytes = *response.kept;
    auto* holder = new std::shared_ptr<const std::string>(std::move(response.kept));
    answer = MHD_create_response_from_buffer_with_free_callback_cls(
        bytes.size(), const_cast<char*>(bytes.data()),
        [](void* held) { delete static_cast<std::shared_ptr<const std::string>*>(held); },
        holder);
    if (answer == nullptr) delete holder;
    exchange.bytes = bytes.size();
  } else {
    // The body's bytes are handed to the library as they are, not copied,
    // and let go of when the answer is done with.
    auto* body = new std::string(std::move(response.body));
    exchange.bytes = body->size();
    answer = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), [](void* held) { delete static_cast<std::string*>(held); },
        body);
    if (answer == nullptr) delete body;
  }
  if (answer == nullptr) return MHD_NO;
  for (const Field& header : response.headers) {
    MHD_add_response_header(answer, header.name.c_str(), header.value.c_str());
  }
  if (close || context.stopping) {
    MHD_add_response_header(answer, MHD_HTTP_HEADER_CONNECTION, "close");
  }
  if (exchange.request.method == "HEAD") exchange.bytes = 0;
  exchange.answered = true;
  exchange.status = response.status;
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(response.status), answer);
  MHD_destroy_response(answer);
  return queued;
}

// The service's refusal, or plain words when even that fails.
Response refusalOf(Context& context, const Request& request, int status, const std::string& words) {
  try {
    return context.service.refuse(request, status, words);
  } catch (const std::exception&) {
    Response response;
    response.status = status;
    response.body = words + "\n";
    setHeader(response, "Content-Type", "text/plain; charset=utf-8");
    return response;
  }
}

// The service's answer to a whole request; a failure that escapes it is a
// 500.
Response answerOf(Context& context, const Request& request) {
  try {
    return context.service.answer(request);
  } catch (const std::exception& error) {
    context.log.fault(error.what());
    return refusalOf(context, request, kInternalError, "the request could not be served");
  }
}

// The service's quick answer, or nothing; a failure sends the request on to
// the answering threads, which answer it properly.
std::optional<Response> quickOf(Context& context, const Request& request) {
  if (!context.service.quick) return std::nullopt;
  try {
    return context.service.quick(request);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The answer to a request the answering threads cannot take now: their
// queue is full, or the server is stopping.
Response busyRefusal(Context& context, const Request& request, bool stopping) {
  const std::string words = std::string(stopping ? "the ranking is restarting or stopping"
                                                 : "the ranking is busy just now") +
                            "; try again in " + std::to_string(kBusyRetry.count()) + " seconds";
  context.log.refused(kUnavailable, words);
  Response response = refusalOf(context, request, kUnavailable, words);
  setHeader(response, "Retry-After", std::to_string(kBusyRetry.count()));
  return response;
}

MHD_Result handleExchange(Context& context, MHD_Connection* connection, Exchange& exchange,
                          const char* method, const char* data, std::size_t* size) {
  if (!exchange.started) {
    exchange.started = true;
    const Connection* kept = connectionOf(connection);
    readHead(exchange, connection, kept, method);
    ConnectionWatch::Held* held = heldOf(kept);
    exchange.lastOfConnection = context.watch.countRequest(held) >= kRequestsPerConnection;
    if (const std::optional<FramingFault> fault = framingFault(exchange.request)) {
      context.watch.requestRead(held);
      context.log.refused(fault->status, fault->words);
      return send(context, connection, exchange,
                  refusalOf(context, exchange.request, fault->status, fault->words), true);
    }
    std::optional<Response> refusal;
    try {
      refusal = context.service.admit(exchange.request);
    } catch (const std::exception& error) {
      context.log.fault(error.what());
      refusal =
          refusalOf(context, exchange.request, kInternalError, "the request could not be served");
    }
    if (refusal) {
      context.watch.requestRead(held);
      return send(context, connection, exchange, std::move(*refusal),
                  exchange.lastOfConnection || bodyLength(exchange.request) > 0);
    }
    const std::optional<std::string_view> type = headerOf(exchange.request, "Content-Type");
    if (exchange.request.method == "POST" && type && mediaTypeOf(*type) == "multipart/form-data") {
      exchange.form = MHD_create_post_processor(connection, kFormBuffer, keepFormData, &exchange);
      if (exchange.form == nullptr) exchange.formUnreadable = true;
    }
    exchange.request.body.reserve(exchange.form ? 0 : bodyLength(exchange.request));
    context.watch.headRead(held, bodyLength(exchange.request) > 0);
    return MHD_YES;
  }
  if (*size > 0) {
    if (exchange.form != nullptr) {
      if (!exchange.formUnreadable && MHD_post_process(exchange.form, data, *size) != MHD_YES) {
        exchange.formUnreadable = true;
      }
    } else if (!exchange.formUnreadable) {
      exchange.request.body.append(data, *size);
    }
    *size = 0;
    return MHD_YES;
  }
  const bool lastOfConnection = exchange.lastOfConnection;
  if (exchange.answer) {
    Response response = std::move(*exchange.answer);
    exchange.answer.reset();
    return send(context, connection, exchange, std::move(response), lastOfConnection);
  }
  context.watch.requestRead(heldOf(connectionOf(connection)));
  if (exchange.formUnreadable) {
    const std::string words = "the form cannot be read";
    context.log.refused(kBadRequest, words);
    return send(context, connection, exchange,
                refusalOf(context, exchange.request, kBadRequest, words), lastOfConnection);
  }
  if (std::optional<Response> quick = quickOf(context, exchange.request)) {
    return send(context, connection, exchange, std::move(*quick), lastOfConnection);
  }
  // The answer is made on an answering thread while the connection rests;
  // resumed, the library asks again, and the answer is sent. The connection
  // rests before the job is taken, so it is never resumed before it rests.
  Exchange* resting = &exchange;
  const Answering::Posted posted = context.answering.post(
      [&context, resting, connection] {
        resting->answer = answerOf(context, resting->request);
        MHD_resume_connection(connection);
      },
      [connection] { MHD_suspend_connection(connection); });
  if (posted == Answering::Posted::taken) return MHD_YES;
  return send(context, connection, exchange,
              busyRefusal(context, exchange.request, posted == Answering::Posted::stopped), true);
}

MHD_Result handle(void* cls, MHD_Connection* connection, const char*, const char* method,
                  const char*, const char* data, std::size_t* size, void** state) {
  if (*state == nullptr) return MHD_NO;
  try {
    return handleExchange(*static_cast<Context*>(cls), connection, *static_cast<Exchange*>(*state),
                          method, data, size);
  } catch (const std::exception&) {
    return MHD_NO;
  }
}

std::string_view endingOf(MHD_RequestTerminationCode code) {
  switch (code) {
    case MHD_REQUEST_TERMINATED_COMPLETED_OK:
      return {};
    case MHD_REQUEST_TERMINATED_TIMEOUT_REACHED:
      return "timed out";
    case MHD_REQUEST_TERMINATED_DAEMON_SHUTDOWN:
      return "server stopping";
    case MHD_REQUEST_TERMINATED_CLIENT_ABORT:
      return "client went away";
    case MHD_REQUEST_TERMINATED_READ_ERROR:
      return "read failed";
    case MHD_REQUEST_TERMINATED_WITH_ERROR:
      break;
  }
  return "refused or ended by the HTTP library";
}

void endExchange(void* cls, MHD_Connection* connection, void** state,
                 MHD_RequestTerminationCode code) {
  auto& context = *static_cast<Context*>(cls);
  ConnectionWatch::Held* held = heldOf(connectionOf(connection));
  context.watch.answerSent(held);
  const std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(*state));
  if (exchange == nullptr) return;
  *state = nullptr;
  try {
    const std::string method = exchange->request.method.empty() ? "?" : exchange->request.method;
    const std::string path = exchange->request.rawPath.empty()
                                 ? exchange->rawUri.substr(0, exchange->rawUri.find('?'))
                                 : exchange->request.rawPath;
    const auto took = Clock::now() - exchange->began;
    AccessLine line;
    line.peer = exchange->request.peer;
    line.method = method;
    line.path = path;
    line.status = exchange->answered ? exchange->status : 0;
    line.bytes = exchange->bytes;
    line.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    if (!exchange->answered || code != MHD_REQUEST_TERMINATED_COMPLETED_OK) {
      line.ended = endingOf(code);
    }
    // Closed by the watch: the words say why, with the status it sent.
    const ConnectionWatch::Cut cut = context.watch.cutOf(held);
    if (!exchange->answered && !cut.words.empty()) {
      line.status = cut.status;
      line.ended = cut.words;
    }
    line.route = exchange->request.path;
    line.took = std::chrono::duration_cast<std::chrono::nanoseconds>(took);
    context.log.access(line);
  } catch (const std::exception&) {
    // A line that cannot be made is let go.
  }
}

void noteConnection(void* cls, MHD_Connection* connection, void** state,
                    MHD_ConnectionNotificationCode code) {
  auto& context = *static_cast<Context*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* socket =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const MHD_ConnectionInfo* address =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const sockaddr* client = address == nullptr ? nullptr : address->client_addr;
    if (socket == nullptr) {
      *state = nullptr;
      return;
    }
    auto* kept = new (std::nothrow) Connection;
    if (kept == nullptr) {
      // No memory for the connection: it is shut down at once.
      ::shutdown(socket->connect_fd, SHUT_RDWR);
      *state = nullptr;
      return;
    }
    kept->held = context.watch.opened(socket->connect_fd, client);
    try {
      kept->peer = numericAddress(client);
    } catch (const std::exception&) {
      // Its requests name no address.
    }
    *state = kept;
  } else {
    // Before the library closes the socket.
    const std::unique_ptr<Connection> kept(static_cast<Connection*>(*state));
    *state = nullptr;
    if (kept != nullptr) context.watch.closed(kept->held);
  }
}

void libraryMessage(void* cls, const char* format, va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  std::string_view line(text);
  while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  try {
    static_cast<Context*>(cls)->log.library(line);
  } catch (const std::exception&) {
  }
}

}  // namespace

HttpServer::HttpServer(int listening, Service service, Log& log, bool behindProxy)
    : context_(std::make_unique<ServerContext>(std::move(service), log, behindProxy)) {
  Context* context = context_.get();
  daemon_ = MHD_start_daemon(
      MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr,
      nullptr, handle, context,
      MHD_OPTION_EXTERNAL_LOGGER, libraryMessage, context, MHD_OPTION_LISTEN_SOCKET, listening,
      MHD_OPTION_THREAD_POOL_SIZE, kServingThreads, MHD_OPTION_CONNECTION_LIMIT, kMostConnections,
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(kIdleLimit.count()),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_URI_LOG_CALLBACK,
      beginExchange, context, MHD_OPTION_NOTIFY_COMPLETED, endExchange, context,
      MHD_OPTION_NOTIFY_CONNECTION, noteConnection, context, MHD_OPTION_UNESCAPE_CALLBACK,
      unescapeQuery, nullptr, MHD_OPTION_END);
  if (daemon_ == nullptr) {
    ::close(listening);
    throw std::runtime_error("the HTTP library cannot start serving");
  }
}

std::optional<std::string> raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  const rlim_t needed = kDescriptorsNeeded;
  if (limit.rlim_cur >= needed) return std::nullopt;
  const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
  if (raised > limit.rlim_cur) {
    limit.rlim_cur = raised;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) getrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur >= needed) return std::nullopt;
  return "may open " + std::to_string(limit.rlim_cur) + " files at once, fewer than the " +
         std::to_string(needed) +
         " it may need with its connections full, so some connections may be refused "
         "(LimitNOFILE= in the unit raises the hard limit)";
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::stop() {
  if (stopped_) return;
  stopped_ = true;
  // New connections are refused from here: the library lets go of the
  // listening socket, and it is closed.
  const int listening = MHD_quiesce_daemon(daemon_);
  if (listening >= 0) ::close(listening);
  context_->log.library(listening >= 0
                            ? "stopping: new connections are refused, the requests held answered"
                            : "stopping: the listening socket could not be let go");
  context_->stopping = true;
  context_->watch.stopping();
  // Requests already read are answered, each answer closing its connection;
  // connections waiting for a request are closed.
  const auto deadline = std::chrono::steady_clock::now() + kStopDeadline;
  context_->watch.emptyBy(deadline);
  // Every resting connection gets its answer before the library stops,
  // which it does not do while a connection rests; the answers resumed last
  // may leave while the deadline lasts.
  context_->answering.stop();
  context_->watch.emptyBy(deadline);
  MHD_stop_daemon(daemon_);
}

}  // namespace pakupaku::ranking
