// What the server serves: the ranking's paths first, then the web page's
// folder when there is one. Every answer carries the security headers, and
// a path that could reach outside the folder is refused whatever it names.
// The folder's files and the ranking's fixed answers are quick answers,
// made on the network thread; the rest waits for an answering thread.
#pragma once

#include "ranking/http_server.h"
#include "ranking/routes.h"
#include "ranking/site.h"

namespace pakupaku::ranking {

// `ranking` and `site` (which may be null: no folder) must outlive it.
Service serviceOf(Ranking& ranking, const Site* site);

}  // namespace pakupaku::ranking
