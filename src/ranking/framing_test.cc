/*
 * Drives framingFault through a table of header sets, each with its expected status or 0 for a
 * request that is taken, and checks that every refusal carries words. A second test checks that
 * kLargestBody leaves room for the largest record in base64 and that bodyLength reads the one
 * Content-Length.
 */
#include "ranking/framing.h"

#include <gtest/gtest.h>

#include "ranking/connection_limits.h"

namespace pakupaku::ranking {
namespace {

// Only the method and the headers differ between cases; the path is fixed.
Request requestOf(std::string method, std::vector<Field> headers) {
  Request request;
  request.method = std::move(method);
  request.path = "/~hakoniwa/entries";
  request.headers = std::move(headers);
  return request;
}

TEST(Framing, EachFaultOfTheHeadersIsRefusedWithItsStatus) {
  const std::string limit = std::to_string(kLargestBody);
  const std::string over = std::to_string(kLargestBody + 1);
  const struct {
    const char* what;
    Request request;
    int status;  // 0: taken
  } cases[] = {
      {"a POST with one length", requestOf("POST", {{"Content-Length", "12"}}), 0},
      {"a POST at the limit", requestOf("POST", {{"content-length", limit}}), 0},
      {"a GET without a body", requestOf("GET", {}), 0},
      {"a GET with a length of 0", requestOf("GET", {{"Content-Length", "0"}}), 0},
      {"identity encoding",
       requestOf("POST", {{"Content-Length", "1"}, {"Content-Encoding", "identity"}}), 0},
      {"a POST over the limit", requestOf("POST", {{"Content-Length", over}}), 413},
      {"a POST without a length", requestOf("POST", {}), 411},
      {"chunked", requestOf("POST", {{"Transfer-Encoding", "chunked"}}), 411},
      {"chunked beside a length",
       requestOf("POST", {{"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}}), 411},
      {"gzip", requestOf("POST", {{"Content-Length", "5"}, {"Content-Encoding", "gzip"}}), 415},
      {"two different lengths",
       requestOf("POST", {{"Content-Length", "5"}, {"Content-Length", "6"}}), 400},
      {"the same length twice",
       requestOf("POST", {{"Content-Length", "5"}, {"content-length", "5"}}), 400},
      {"a list of lengths", requestOf("POST", {{"Content-Length", "5, 5"}}), 400},
      {"a signed length", requestOf("POST", {{"Content-Length", "+5"}}), 400},
      {"a length past any size", requestOf("POST", {{"Content-Length", "99999999999999999999"}}),
       400},
      {"a GET with a body", requestOf("GET", {{"Content-Length", "3"}}), 400},
      {"two hosts", requestOf("GET", {{"Host", "a.example"}, {"Host", "b.example"}}), 400},
      {"too many header lines",
       requestOf("GET", std::vector<Field>(kMostHeaders + 1, Field{"X-Padding", "x"})), 431},
  };
  for (const auto& item : cases) {
    const std::optional<FramingFault> fault = framingFault(item.request);
    // A missing fault compares as 0, matching the cases' "taken".
    EXPECT_EQ(fault ? fault->status : 0, item.status) << item.what;
    if (fault) {
      EXPECT_FALSE(fault->words.empty()) << item.what;
    }
  }
}

TEST(Framing, TheBodyLimitHoldsTheLargestRecordInBase64AndAsItIs) {
  // The limit holds the base64 form of the largest record with at least 1024 bytes to spare.
  EXPECT_GE(kLargestBody, base64Length(static_cast<std::size_t>(kLargestRecord)) + 1024);
  EXPECT_EQ(bodyLength(requestOf("POST", {{"Content-Length", "42"}})), 42u);
  EXPECT_EQ(bodyLength(requestOf("GET", {})), 0u);
}

}  // namespace
}  // namespace pakupaku::ranking
