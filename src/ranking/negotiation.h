// What a client says of the answer it takes: the encodings it accepts, by
// the weights of its Accept-Encoding ("gzip;q=0" refuses gzip, "*" stands
// for any coding not named), and the entity tags it holds (If-None-Match),
// which answer it 304 when one is the answer's own. And the strong entity tag
// of an answer's bytes.
#pragma once

#include <string>
#include <string_view>

#include "ranking/request.h"

namespace pakupaku::ranking {

// Whether the request's Accept-Encoding headers take gzip (or x-gzip, its
// old name) with a weight above 0, named or through "*". Without the header
// a client takes no coding.
bool takesGzip(const Request& request);

// Whether an If-None-Match header of the request names `tag` (quoted, as
// sent in ETag), compared weakly as the header asks, or is "*".
bool holdsTag(const Request& request, std::string_view tag);

// The strong entity tag of `bytes`: their 64-bit FNV-1a hash, quoted. It
// tells one answer's bytes from another's; nothing trusts it further.
std::string entityTagOf(std::string_view bytes);

}  // namespace pakupaku::ranking
