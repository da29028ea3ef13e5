// The check of a request's framing from its headers alone, before any byte
// of its body is read: a body comes with one Content-Length within the
// limit, never chunked or content-encoded, and only on a POST; one Host;
// the header lines are few enough. A request refused here ends its
// connection, since what follows it on the connection cannot be told apart
// from its body.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ranking/request.h"

namespace pakupaku::ranking {

struct FramingFault {
  int status = 400;
  std::string words;
};

// Nothing when `request`'s headers frame it soundly (its body not yet
// read); otherwise the status and the words of the refusal.
std::optional<FramingFault> framingFault(const Request& request);

// The body's length as the request's one Content-Length gives it (0 when
// it has none); only for a request framingFault passed.
std::size_t bodyLength(const Request& request);

}  // namespace pakupaku::ranking
