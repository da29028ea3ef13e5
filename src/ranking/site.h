// The web page's folder, served beside the ranking: only regular files
// inside it, reached without following any symbolic link, each with its
// content type by extension. A path with a NUL, an encoded separator or a
// ".." segment is refused before any file is looked for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ranking/request.h"

namespace pakupaku::ranking {

// Nothing when `request`'s path may name a file; otherwise why not (400).
std::optional<std::string> pathFault(const Request& request);

class Site {
 public:
  // Opens `folder`; throws std::runtime_error with the reason when it is
  // not a folder that can be opened.
  explicit Site(const std::string& folder);
  ~Site();
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  // The file `path` names ("/" and a path ending in "/" name its
  // index.html), open with its size and content type; nothing when there is
  // no such regular file in the folder, or the way to it is a symlink.
  std::optional<Response> file(std::string_view path) const;

 private:
  int folder_ = -1;
};

// The content type of a file by its name's extension.
std::string contentTypeOf(std::string_view name);

}  // namespace pakupaku::ranking
