// A request and its answer as plain records, so that the routes are
// functions from one to the other and can be tried without a socket. The
// transport (http_server) fills a Request from the connection and sends a
// Response back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pakupaku::ranking {

struct Field {
  std::string name;
  std::string value;
};

struct Request {
  std::string method;
  std::string path;            // percent-decoded
  std::string rawPath;         // as sent, without the query
  std::vector<Field> query;    // the query's parameters, decoded, in order
  std::vector<Field> headers;  // in order, repeated ones repeated
  std::vector<Field> cookies;  // the Cookie headers' cookies, as the library reads them
  std::string body;            // a body other than a form's
  std::vector<Field> form;     // a multipart form's parts, in order
  std::string peer;            // the peer's numeric address
};

// A file the answer sends: an open descriptor, closed with the answer.
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool open() const { return descriptor_ >= 0; }
  std::uint64_t size() const { return size_; }
  // Hands the descriptor over; the caller closes it.
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

struct Response {
  int status = 200;
  std::vector<Field> headers;
  std::string body;
  OpenFile file;  // when open, sent instead of `body`
  // When set, sent instead of `body` without a copy: bytes the server keeps
  // anyway (a game's page), held until the answer has left.
  std::shared_ptr<const std::string> kept;
};

// The value of the first header named `name` (case-insensitive), or of the
// first query parameter or form part so named; nothing when there is none.
std::optional<std::string_view> headerOf(const Request& request, std::string_view name);
std::optional<std::string_view> fieldOf(const std::vector<Field>& fields, std::string_view name);
// The values of every header named `name`, in order.
std::vector<std::string_view> headersOf(const Request& request, std::string_view name);
// How many headers, or parameters or parts, are named `name`.
std::size_t headerCount(const Request& request, std::string_view name);
std::size_t fieldCount(const std::vector<Field>& fields, std::string_view name);

// Sets header `name` of `response`, replacing any before.
void setHeader(Response& response, std::string_view name, std::string value);
std::optional<std::string_view> headerOf(const Response& response, std::string_view name);

// The media type of a Content-Type value: lower case, without parameters or
// blanks ("multipart/form-data").
std::string mediaTypeOf(std::string_view contentType);

}  // namespace pakupaku::ranking
