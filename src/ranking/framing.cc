/*
 * Checks a request's headers in a fixed order and returns the first fault found, so a request with
 * several faults gets the status of the earliest one. Too many header lines (431) are checked
 * first, then a repeated Host (400), any Transfer-Encoding (411), a repeated or non-identity
 * Content-Encoding (415), and a repeated or malformed Content-Length (400). The last check is
 * whether a body fits the method: a POST needs a length within kLargestBody (411 or 413), and any
 * other method must carry none (400). bodyLength reads the same header again once framingFault has
 * passed the request.
 */
#include "ranking/framing.h"

#include <charconv>

#include "ranking/connection_limits.h"

namespace pakupaku::ranking {
namespace {

constexpr int kBadRequest = 400;
constexpr int kLengthRequired = 411;
constexpr int kTooLarge = 413;
constexpr int kUnsupportedType = 415;
constexpr int kHeadersTooLarge = 431;

// A Content-Length of digits alone; nothing for anything else (a list, a
// sign, blanks inside, more digits than any length here needs).
std::optional<std::size_t> lengthOf(std::string_view text) {
  // A length of at most 18 digits stays below 10^18, which fits a 64-bit size_t, so a longer value
  // is refused here before from_chars could overflow. from_chars also takes no '+', so "+5" fails,
  // and "5, 5" fails the end check.
  constexpr std::size_t kMostDigits = 18;
  if (text.empty() || text.size() > kMostDigits) return std::nullopt;
  std::size_t length = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (fault != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

}  // namespace

std::optional<FramingFault> framingFault(const Request& request) {
  if (request.headers.size() > kMostHeaders) {
    return FramingFault{kHeadersTooLarge, "the request has more than " +
                                              std::to_string(kMostHeaders) + " header lines"};
  }
  if (headerCount(request, "Host") > 1) {
    return FramingFault{kBadRequest, "the request names more than one Host"};
  }
  // Any Transfer-Encoding is refused, even one beside a Content-Length.
  if (headerCount(request, "Transfer-Encoding") > 0) {
    return FramingFault{kLengthRequired,
                        "a body is taken with one Content-Length, not in a transfer coding"};
  }
  const std::optional<std::string_view> encoding = headerOf(request, "Content-Encoding");
  // Two Content-Encoding lines are refused even when both say "identity".
  if (headerCount(request, "Content-Encoding") > 1 || (encoding && *encoding != "identity")) {
    return FramingFault{kUnsupportedType, "a body is taken as it is, not content-encoded"};
  }
  const std::size_t lengths = headerCount(request, "Content-Length");
  if (lengths > 1) {
    return FramingFault{kBadRequest, "the request gives more than one Content-Length"};
  }
  std::size_t length = 0;
  if (lengths == 1) {
    // `lengths` is 1 here, so headerOf finds the header.
    const std::optional<std::size_t> given = lengthOf(*headerOf(request, "Content-Length"));
    if (!given) return FramingFault{kBadRequest, "the Content-Length is not a number of bytes"};
    length = *given;
  }
  if (request.method == "POST") {
    if (lengths == 0) return FramingFault{kLengthRequired, "a POST needs a Content-Length"};
    if (length > kLargestBody) {
      return FramingFault{kTooLarge, "the request's body is larger than " +
                                         std::to_string(kLargestBody) + " bytes"};
    }
  } else if (length > 0) {
    return FramingFault{kBadRequest, "only a POST carries a body"};
  }
  return std::nullopt;
}

std::size_t bodyLength(const Request& request) {
  const std::optional<std::string_view> given = headerOf(request, "Content-Length");
  // A malformed length reads as 0, which cannot happen for a request framingFault passed.
  return given ? lengthOf(*given).value_or(0) : 0;
}

}  // namespace pakupaku::ranking
