#include "ranking/connection_limits.h"

#include <httplib.h>

namespace pakupaku::ranking {

void applyConnectionLimits(httplib::Server& server) {
  // The library's own pool has a thread per processor (8 at least): a few
  // silent connections would hold every one of them.
  server.new_task_queue = [] { return new httplib::ThreadPool(kServingThreads); };
  server.set_keep_alive_timeout(kIdleLimit.count());
  server.set_keep_alive_max_count(kRequestsPerConnection);
  server.set_read_timeout(kStallLimit);
  server.set_write_timeout(kStallLimit);
  // An answer goes out as soon as it is written, not held back for the
  // client's acknowledgement of the last one.
  server.set_tcp_nodelay(true);
}

}  // namespace pakupaku::ranking
