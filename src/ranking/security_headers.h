// The headers every answer carries: a content policy (the ranking's own for
// its pages and words, the web page's for the site folder's files), no
// guessing of types, no referrer, and no framing by another site.
#pragma once

#include "ranking/request.h"

namespace pakupaku::ranking {

enum class Policy { ranking, page };

void addSecurityHeaders(Response& response, Policy policy);

}  // namespace pakupaku::ranking
