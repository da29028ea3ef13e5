// Writes from other sites: a browser on another site can post a form, or a
// text/plain body, to any address without asking first. A POST that says it
// comes from another origin (Origin) or another site (Sec-Fetch-Site) is
// refused; a client that says neither, such as a script or curl, is not a
// browser on another site. No answer ever grants another origin anything.
#pragma once

#include <optional>
#include <string>

#include "ranking/request.h"

namespace pakupaku::ranking {

// Nothing when `request` may write; otherwise the words of a 403.
std::optional<std::string> crossSiteFault(const Request& request);

}  // namespace pakupaku::ranking
