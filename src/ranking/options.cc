/*
 * Turns the program's arguments into one Options value, and writes the usage text. readOptions
 * walks the arguments once, left to right. Flags set a field, and each valued option takes the
 * next argument and checks it with wholeNumber or readAddress. The first of --help, remove or
 * backup ends the walk and decides the request. Any fault returns at once as usageError, with the
 * fault's words, and the options read before it are dropped.
 */
#include "ranking/options.h"

#include <arpa/inet.h>

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

#include "ranking/paths.h"

namespace pakupaku::ranking {

std::string usage() {
  std::string text =
      "usage: pakupaku-ranking [--listen ADDRESS:PORT] [--database FILE|postgresql://...]\n"
      "                        [--site DIR] [--per-minute N] [--trust-proxy]\n"
      "                        [--log-addresses] [--connections N]\n"
      "                        [--metrics IPV4-ADDRESS:PORT]\n"
      "       pakupaku-ranking [--database FILE|postgresql://...] remove ID [--allow-again]\n"
      "       pakupaku-ranking [--database FILE] backup COPY\n"
      "Serves the ranking at http://ADDRESS:PORT";
  // The addresses come from paths.h, so the usage follows the root the server answers under.
  text += rankingAddress(paths::kIndex);
  text +=
      " (127.0.0.1:8080 and\n"
      "ranking.db unless told; port 0 takes any free port), with the web page's folder\n"
      "when --site names it; each address may enter N scores a minute (10 unless told),\n"
      "the address being the last one of X-Forwarded-For with --trust-proxy.\n"
      "Each request is logged on standard error, with the client's address only with\n"
      "--log-addresses. --metrics serves the operator's metrics, in Prometheus' text\n"
      "format, at http://IPV4-ADDRESS:PORT/metrics, apart from the public listener.\n"
      "A postgresql:// address keeps the ranking in that PostgreSQL database, which\n"
      "several servers may share; a server started while it is down serves once it is\n"
      "back. The server keeps N connections to its store (";
  // The default count is written from the constant, so the text stays true if the constant
  // changes.
  text += std::to_string(kDefaultConnections);
  text +=
      " unless told; on SQLite\n"
      "N that read beside the one that writes); a request that finds them all busy\n"
      "for a few seconds is answered 503. /healthz answers 200 while entries can be\n"
      "taken, 503 with the reason otherwise. remove ID takes one entry out of the\n"
      "ranking and bars its game (or its claim) from coming back; with --allow-again\n"
      "it takes the entry out without a bar, or lifts the bar of the entry ID removed\n"
      "before. backup COPY copies the SQLite ranking, while it is served, to the new\n"
      "file COPY (a PostgreSQL ranking is backed up with pg_dump).\n"
      "Replayed games make the ranking; scores proved by their password alone (or a\n"
      "saved page) stand apart, on the claims board (";
  text += rankingAddress(paths::kClaims);
  text +=
      ").\n"
      "Scripts read the boards, a name's neighbours and one entry in JSON; the API is\n"
      "described in OpenAPI 3 at ";
  text += rankingAddress(paths::kOpenApi);
  text += ".\n";
  return text;
}

namespace {

template <typename Number>
std::optional<Number> wholeNumber(std::string_view text, Number lowest, Number highest) {
  Number value{};
  // Signs are refused outright, so "-1" never reaches the range check.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "80x" stops early and is refused, and a value too large for
  // Number comes back as an error.
  if (fault != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

Options usageError(std::string fault) {
  Options options;
  options.request = Options::Request::usageError;
  options.fault = std::move(fault);
  return options;
}

// ADDRESS:PORT, the address in brackets when it is IPv6 ([::1]:8080).
bool readAddress(std::string_view text, std::string& hostRead, int& portRead) {
  // The port follows the last colon, and an empty host, as in ":8080", is refused.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host = text.substr(0, colon);
  if (host.front() == '[') {
    // The brackets must enclose at least one character. They are stripped, so "[::1]:0" gives the
    // host "::1".
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return false;
  }
  const std::optional<int> port = wholeNumber(text.substr(colon + 1), 0, 65535);
  if (!port) return false;
  // The outputs are written only on success.
  hostRead = std::string(host);
  portRead = *port;
  return true;
}

}  // namespace

Options readOptions(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    // Arguments before --help, remove or backup still count, so "--database x.db remove 42"
    // removes the entry from x.db.
    if (argument == "--help") {
      options.request = Options::Request::help;
      return options;
    }
    if (argument == "remove") {
      const std::size_t left = arguments.size() - at - 1;
      // remove must end the arguments, followed by its ID alone or by the ID and then
      // --allow-again. "remove --allow-again 1" is refused because its third word is not
      // --allow-again.
      const bool allowAgain = left == 2 && arguments[at + 2] == "--allow-again";
      if (left != 1 && !allowAgain) {
        return usageError("remove takes one entry's ID, then --allow-again or nothing");
      }
      const std::optional<long long> id =
          wholeNumber(arguments[at + 1], 1LL, std::numeric_limits<long long>::max());
      if (!id) return usageError("\"" + arguments[at + 1] + "\" is not an entry's ID");
      options.request = Options::Request::remove;
      options.removeId = *id;
      options.allowAgain = allowAgain;
      return options;
    }
    if (argument == "backup") {
      if (arguments.size() - at - 1 != 1) return usageError("backup takes the name of the copy");
      if (arguments[at + 1].empty()) return usageError("backup needs a file name for the copy");
      options.request = Options::Request::backup;
      options.backupFile = arguments[at + 1];
      return options;
    }
    if (argument == "--trust-proxy") {
      options.trustProxy = true;
      continue;
    }
    if (argument == "--log-addresses") {
      options.logAddresses = true;
      continue;
    }
    const bool takesValue = argument == "--listen" || argument == "--database" ||
                            argument == "--site" || argument == "--per-minute" ||
                            argument == "--connections" || argument == "--metrics";
    // Anything not matched by now is an unknown argument, including a stray value or a
    // sub-command's word out of place.
    if (!takesValue) return usageError("unknown argument \"" + argument + "\"");
    if (at + 1 == arguments.size()) return usageError(argument + " needs a value");
    // The next argument is taken as the value whatever it is, so "--listen --help" reads "--help"
    // as an address and fails.
    const std::string& value = arguments[++at];
    if (argument == "--listen") {
      if (!readAddress(value, options.host, options.port)) {
        return usageError("--listen \"" + value + "\" is not ADDRESS:PORT");
      }
    } else if (argument == "--metrics") {
      // The metrics' listener takes a numeric IPv4 address alone.
      in_addr ipv4{};
      // readAddress accepts names and IPv6 hosts; inet_pton then demands a numeric IPv4 address,
      // which refuses "localhost" and "[::1]".
      if (!readAddress(value, options.metricsHost, options.metricsPort) ||
          inet_pton(AF_INET, options.metricsHost.c_str(), &ipv4) != 1) {
        return usageError("--metrics \"" + value + "\" is not IPV4-ADDRESS:PORT");
      }
    } else if (argument == "--database") {
      if (value.empty()) {
        return usageError("--database needs a file name or a postgresql:// address");
      }
      options.database = value;
    } else if (argument == "--site") {
      if (value.empty()) return usageError("--site needs a folder");
      options.site = value;
    } else if (argument == "--connections") {
      const std::optional<int> count = wholeNumber(value, 1, kMostStoreConnections);
      if (!count) {
        return usageError("--connections \"" + value + "\" is not a whole number from 1 to " +
                          std::to_string(kMostStoreConnections));
      }
      options.connections = *count;
    } else {
      // Only --per-minute is left after the takesValue test.
      const std::optional<int> count = wholeNumber(value, 1, 1'000'000);
      if (!count) {
        return usageError("--per-minute \"" + value + "\" is not a whole number from 1 to 1000000");
      }
      options.perMinute = *count;
    }
  }
  // When an option is repeated, the last value read is kept.
  return options;
}

}  // namespace pakupaku::ranking
