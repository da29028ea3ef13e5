/*
 * Checks how addressShareOf groups addresses for the per-address limit. Two IPv6 addresses that
 * differ only past their first 64 bits give one key, IPv4 addresses count whole, and an IPv4
 * address mapped into IPv6 gives the same key as the plain one.
 */
#include "ranking/connection_watch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

namespace pakupaku::ranking {
namespace {

// IPv4 is tried first because its parser refuses every IPv6 text, a mapped one included, which is
// then parsed as IPv6; text that neither family parses fails the test.
std::string shareOf(const char* text) {
  sockaddr_in6 v6{};
  sockaddr_in v4{};
  if (inet_pton(AF_INET, text, &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    return addressShareOf(reinterpret_cast<const sockaddr*>(&v4));
  }
  EXPECT_EQ(inet_pton(AF_INET6, text, &v6.sin6_addr), 1) << text;
  v6.sin6_family = AF_INET6;
  return addressShareOf(reinterpret_cast<const sockaddr*>(&v6));
}

TEST(ConnectionWatch, AnIpv6AddressIsCountedByItsSixtyFourBitPrefix) {
  const struct {
    const char* one;
    const char* other;
    bool same;
  } cases[] = {
      {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
      {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"192.0.2.1", "192.0.2.1", true},
      {"192.0.2.1", "192.0.2.2", false},
      // An IPv4 client reaching an IPv6 socket is the same client.
      {"::ffff:192.0.2.1", "192.0.2.1", true},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.2", false},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(shareOf(each.one) == shareOf(each.other), each.same)
        << each.one << " and " << each.other;
  }
}

}  // namespace
}  // namespace pakupaku::ranking
