/*
 * Checks readOptions against whole argument lists. It covers the defaults, each option read into
 * its field, and the sub-commands together with the options given before them. For each faulty
 * list it checks both the usageError request and the exact words of the fault.
 */
#include "ranking/options.h"

#include <gtest/gtest.h>

namespace pakupaku::ranking {
namespace {

using Request = Options::Request;

TEST(RankingOptions, DefaultsAndEachOption) {
  // No arguments at all means serving with every default.
  const Options defaults = readOptions({});
  EXPECT_EQ(defaults.request, Request::serve);
  EXPECT_EQ(defaults.host, "127.0.0.1");
  EXPECT_EQ(defaults.port, 8080);
  EXPECT_EQ(defaults.database, "ranking.db");
  EXPECT_EQ(defaults.site, "");
  EXPECT_EQ(defaults.perMinute, 10);
  EXPECT_FALSE(defaults.trustProxy);
  EXPECT_FALSE(defaults.logAddresses);
  // The default count is pinned as a number, so a change of kDefaultConnections shows up here.
  EXPECT_EQ(defaults.connections, 4);

  // Flags sit between valued options, which shows that each valued option takes its own value
  // without swallowing the flag after it.
  const Options given = readOptions({"--listen", "0.0.0.0:80", "--database", "/var/r.db", "--site",
                                     "build/web/site", "--per-minute", "3", "--trust-proxy",
                                     "--log-addresses", "--connections", "64"});
  EXPECT_EQ(given.request, Request::serve);
  EXPECT_EQ(given.host, "0.0.0.0");
  EXPECT_EQ(given.port, 80);
  EXPECT_EQ(given.database, "/var/r.db");
  EXPECT_EQ(given.site, "build/web/site");
  EXPECT_EQ(given.perMinute, 3);
  EXPECT_TRUE(given.trustProxy);
  EXPECT_TRUE(given.logAddresses);
  EXPECT_EQ(given.connections, 64);

  // Port 0 passes the range check, and the brackets are gone from the host.
  const Options ipv6 = readOptions({"--listen", "[::1]:0"});
  EXPECT_EQ(ipv6.host, "::1");
  EXPECT_EQ(ipv6.port, 0);

  // Options given before a sub-command still apply to it.
  const Options remove = readOptions({"--database", "x.db", "remove", "42"});
  EXPECT_EQ(remove.request, Request::remove);
  EXPECT_EQ(remove.database, "x.db");
  EXPECT_EQ(remove.removeId, 42);
  EXPECT_FALSE(remove.allowAgain);
  const Options again = readOptions({"remove", "42", "--allow-again"});
  EXPECT_EQ(again.request, Request::remove);
  EXPECT_EQ(again.removeId, 42);
  EXPECT_TRUE(again.allowAgain);

  // Without --metrics the metrics listener is off, and its host is empty.
  EXPECT_EQ(defaults.metricsHost, "");
  // The metrics listener and the public one are read into separate fields, in either order.
  const Options metrics = readOptions({"--metrics", "127.0.0.1:9100", "--listen", "0.0.0.0:80"});
  EXPECT_EQ(metrics.request, Request::serve);
  EXPECT_EQ(metrics.metricsHost, "127.0.0.1");
  EXPECT_EQ(metrics.metricsPort, 9100);
  EXPECT_EQ(metrics.host, "0.0.0.0");
  EXPECT_EQ(metrics.port, 80);

  const Options backup = readOptions({"--database", "x.db", "backup", "copy.db"});
  EXPECT_EQ(backup.request, Request::backup);
  EXPECT_EQ(backup.database, "x.db");
  EXPECT_EQ(backup.backupFile, "copy.db");

  // --help alone asks for the usage.
  EXPECT_EQ(readOptions({"--help"}).request, Request::help);
}

// Each case holds the fault's exact words, which are also streamed with the request check so that
// a failing case is named. "localhost:-1" tests the sign refusal, and "--connections 65" tests the
// upper bound of 64.
TEST(RankingOptions, UsageErrorsSayWhatIsWrong) {
  const struct {
    std::vector<std::string> arguments;
    const char* fault;
  } cases[] = {
      {{"--port", "1"}, "unknown argument \"--port\""},
      {{"--listen"}, "--listen needs a value"},
      {{"--listen", "8080"}, "--listen \"8080\" is not ADDRESS:PORT"},
      {{"--listen", "::1:8080"}, "--listen \"::1:8080\" is not ADDRESS:PORT"},
      {{"--listen", "localhost:65536"}, "--listen \"localhost:65536\" is not ADDRESS:PORT"},
      {{"--listen", "localhost:-1"}, "--listen \"localhost:-1\" is not ADDRESS:PORT"},
      {{"--database", ""}, "--database needs a file name or a postgresql:// address"},
      {{"--per-minute", "0"}, "--per-minute \"0\" is not a whole number from 1 to 1000000"},
      {{"--per-minute", "ten"}, "--per-minute \"ten\" is not a whole number from 1 to 1000000"},
      {{"--connections", "0"}, "--connections \"0\" is not a whole number from 1 to 64"},
      {{"--connections", "65"}, "--connections \"65\" is not a whole number from 1 to 64"},
      {{"remove"}, "remove takes one entry's ID, then --allow-again or nothing"},
      {{"remove", "1", "2"}, "remove takes one entry's ID, then --allow-again or nothing"},
      {{"remove", "--allow-again", "1"},
       "remove takes one entry's ID, then --allow-again or nothing"},
      {{"remove", "--allow-again"}, "\"--allow-again\" is not an entry's ID"},
      {{"remove", "1", "--allow-again", "x"},
       "remove takes one entry's ID, then --allow-again or nothing"},
      {{"remove", "0"}, "\"0\" is not an entry's ID"},
      {{"remove", "x"}, "\"x\" is not an entry's ID"},
      {{"--metrics", "9100"}, "--metrics \"9100\" is not IPV4-ADDRESS:PORT"},
      // The metrics' HTTP library listens on IPv4 alone, by number.
      {{"--metrics", "[::1]:9100"}, "--metrics \"[::1]:9100\" is not IPV4-ADDRESS:PORT"},
      {{"--metrics", "localhost:9100"}, "--metrics \"localhost:9100\" is not IPV4-ADDRESS:PORT"},
      {{"--metrics"}, "--metrics needs a value"},
      {{"backup"}, "backup takes the name of the copy"},
      {{"backup", "a.db", "b.db"}, "backup takes the name of the copy"},
      {{"backup", ""}, "backup needs a file name for the copy"},
  };
  for (const auto& item : cases) {
    const Options options = readOptions(item.arguments);
    EXPECT_EQ(options.request, Request::usageError) << item.fault;
    EXPECT_EQ(options.fault, item.fault);
  }
}

}  // namespace
}  // namespace pakupaku::ranking
