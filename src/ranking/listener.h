// The server's listening socket: bound to the address and port the
// operator gave, the port chosen by the system when it is 0.
#pragma once

#include <string>

namespace pakupaku::ranking {

struct Listener {
  int socket = -1;  // -1 when it could not be made; `fault` says why
  int port = 0;     // the port it listens on
  std::string fault;
};

Listener listenOn(const std::string& host, int port);

}  // namespace pakupaku::ranking
