// The ranking's addresses on an HTTP server: its pages, its JSON, the entry
// of a score, and the answers to what goes wrong (a body too large, an
// address that is not there), each with words a person can read.
#pragma once

#include <cstddef>

#include "ranking/game_pages.h"
#include "ranking/rate_limit.h"
#include "ranking/store.h"

namespace httplib {
class Server;
}

namespace pakupaku::ranking {

// The largest request body taken: a record or a saved page, with room to
// spare.
inline constexpr std::size_t kLargestBody = 64 * 1024;

// Entries a page or a JSON listing holds.
inline constexpr int kPageSize = 50;

// Adds the ranking's routes to `server`; `store`, `limit` and `pages` must
// outlive it. With `trustProxy`, `limit` counts each entry against the
// address a reverse proxy in front put last in X-Forwarded-For.
void addRoutes(httplib::Server& server, Store& store, RateLimit& limit, GamePages& pages,
               bool trustProxy);

}  // namespace pakupaku::ranking
