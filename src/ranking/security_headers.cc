#include "ranking/security_headers.h"

#include "ranking/html.h"
#include "ranking/page_policy.h"

namespace pakupaku::ranking {

void addSecurityHeaders(Response& response, Policy policy) {
  setHeader(response, "Content-Security-Policy",
            std::string(policy == Policy::ranking ? kContentSecurityPolicy : kPagePolicy));
  setHeader(response, "X-Content-Type-Options", "nosniff");
  setHeader(response, "Referrer-Policy", "no-referrer");
  // The page's policy cannot forbid framing without forbidding the page's
  // own frames, which inherit it; this header is the framed file's alone.
  setHeader(response, "X-Frame-Options", "DENY");
}

}  // namespace pakupaku::ranking
