/*
 * Checks request paths and serves files from a folder held open as a descriptor. pathFault
 * inspects both the raw, percent-encoded path and the decoded one. Site::file walks the decoded
 * path's segments one openat at a time from that descriptor, closing each step behind it. The
 * final descriptor goes into the Response with its size, and contentTypeOf chooses the
 * Content-Type by extension.
 */
#include "ranking/site.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace pakupaku::ranking {
namespace {

// Segments of a decoded path, empty ones left out.
std::vector<std::string_view> segmentsOf(std::string_view path) {
  // For example, "//sub//index.html" yields {"sub", "index.html"}, and "/" yields nothing.
  std::vector<std::string_view> segments;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (!segment.empty()) segments.push_back(segment);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

// `hexDigits` must be given in upper case, because the two digits after each '%' are upper-cased
// before comparing, so "%2f" matches "2F". A '%' with fewer than two characters after it is
// skipped.
bool containsEncoded(std::string_view raw, std::string_view hexDigits) {
  for (std::size_t at = raw.find('%'); at != std::string_view::npos; at = raw.find('%', at + 1)) {
    if (at + 3 > raw.size()) continue;
    const std::string code{
        static_cast<char>(std::toupper(static_cast<unsigned char>(raw[at + 1]))),
        static_cast<char>(std::toupper(static_cast<unsigned char>(raw[at + 2])))};
    if (code == hexDigits) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> pathFault(const Request& request) {
  if (request.path.empty() || request.path.front() != '/') {
    return "the path does not begin with /";
  }
  // Both forms are checked: the raw path for "%00" and the decoded path for a NUL byte.
  if (containsEncoded(request.rawPath, "00") || request.path.find('\0') != std::string::npos) {
    return "the path holds a NUL";
  }
  // Once decoded, an encoded slash cannot be told apart from a real separator, so only the raw
  // path reveals it. A backslash is refused both encoded and literal.
  if (containsEncoded(request.rawPath, "2F") || containsEncoded(request.rawPath, "5C") ||
      request.path.find('\\') != std::string::npos) {
    return "the path holds an encoded / or a \\";
  }
  // This check runs on the decoded path, so "%2e%2e" is caught here as well.
  for (const std::string_view segment : segmentsOf(request.path)) {
    if (segment == "..") return "the path holds a .. segment";
  }
  return std::nullopt;
}

Site::Site(const std::string& folder)
    : folder_(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
  if (folder_ < 0) throw std::runtime_error(std::strerror(errno));
}

Site::~Site() { close(folder_); }

std::optional<Response> Site::file(std::string_view path) const {
  std::vector<std::string_view> segments = segmentsOf(path);
  // An empty path or one ending in '/' names that folder's index.html, so "/sub/" becomes {"sub",
  // "index.html"}.
  if (path.empty() || path.back() == '/') segments.push_back("index.html");
  // Each folder on the way is opened without following a link, and so is
  // the file; a name beginning with a dot (.., a hidden file) is not served.
  int at = folder_;
  for (std::size_t index = 0; index < segments.size(); ++index) {
    const std::string name(segments[index]);
    const bool last = index + 1 == segments.size();
    int next = -1;
    // Segments are never empty, so front() is safe. A name starting with a dot leaves `next` at
    // -1, which gives nothing.
    if (name.front() != '.') {
      // The last segment is opened non-blocking, so that opening a FIFO does not hang. Earlier
      // segments must be directories, so "/index.html/x" fails.
      next = openat(at, name.c_str(),
                    last ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC
                         : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    // Each intermediate descriptor is closed, but never folder_, which the Site keeps until its
    // destructor.
    if (at != folder_) close(at);
    if (next < 0) return std::nullopt;
    at = next;
  }
  if (at == folder_) return std::nullopt;
  struct stat status {};
  // A directory such as "/sub" or a FIFO is rejected here, and its descriptor is closed.
  if (fstat(at, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(at);
    return std::nullopt;
  }
  Response response;
  // The open descriptor now belongs to the response's OpenFile.
  response.file = OpenFile(at, static_cast<std::uint64_t>(status.st_size));
  setHeader(response, "Content-Type", contentTypeOf(segments.back()));
  return response;
}

std::string contentTypeOf(std::string_view name) {
  static constexpr struct {
    std::string_view extension;
    std::string_view type;
  } kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"wasm", "application/wasm"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"ico", "image/vnd.microsoft.icon"},
      {"txt", "text/plain; charset=utf-8"},
      {"woff2", "font/woff2"},
      {"map", "application/json"},
  };
  // Only the text after the last dot counts, lower-cased: "ICON.SVG" gives "svg", and "a.tar.gz"
  // gives "gz", which is unknown and so falls to octet-stream.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string extension;
    for (const char c : name.substr(dot + 1)) {
      extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const auto& known : kTypes) {
      if (known.extension == extension) return std::string(known.type);
    }
  }
  return "application/octet-stream";
}

}  // namespace pakupaku::ranking
