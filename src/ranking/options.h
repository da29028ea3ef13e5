// The command line of pakupaku-ranking: serve (where to listen, which
// database, which site folder, how many entries per address a minute, and
// whether a proxy in front names the client's address, whether the log names
// it, where the operator's metrics are served), or remove one entry (barring
// its game from coming back, or not) or lift a removed one's bar, or copy a
// live SQLite ranking to a new file.
#pragma once

#include <string>
#include <vector>

#include "ranking/connection_pool.h"

namespace pakupaku::ranking {

struct Options {
  enum class Request { serve, remove, backup, help, usageError };
  Request request = Request::serve;
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port, which the server says when it starts
  std::string database = "ranking.db";
  std::string site;  // empty: no site folder served
  int perMinute = 10;
  // Connections kept to the store (on SQLite, those that read, beside the
  // one that writes).
  int connections = kDefaultConnections;
  // The per-address limit counts the address a reverse proxy in front puts
  // last in X-Forwarded-For, not the proxy's own.
  bool trustProxy = false;
  // Each line of the access log begins with the client's address.
  bool logAddresses = false;
  // Where the metrics are served, on a listener of their own; off when
  // metricsHost is empty.
  std::string metricsHost;
  int metricsPort = 0;
  long long removeId = 0;
  bool allowAgain = false;  // remove: no bar, or lift the bar of an entry removed before
  std::string backupFile;   // backup: the new file the copy goes to
  std::string fault;        // for usageError: what is wrong
};

// The most connections a server keeps to its store: more than the transport
// has threads to use them.
inline constexpr int kMostStoreConnections = 64;

Options readOptions(const std::vector<std::string>& arguments);

// The usage, for --help and after a usage error.
std::string usage();

}  // namespace pakupaku::ranking
