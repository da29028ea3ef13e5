/*
 * Reads what a client's headers say it takes, and makes the tag an answer is compared against.
 * takesGzip cuts each Accept-Encoding header at commas and hands every element to weigh, which
 * reads the coding and its q parameter through weightOf into one shared Weights; gzip's own weight
 * then wins over that of "*". holdsTag walks each If-None-Match header tag by tag, and entityTagOf
 * hashes an answer's bytes into the quoted form that holdsTag compares with.
 */
#include "ranking/negotiation.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace pakupaku::ranking {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A qvalue in thousandths: "0", "0.5", "1", "1.000"; nothing for other text.
std::optional<int> weightOf(std::string_view text) {
  // Only a leading 0 or 1 can begin a qvalue, and the text is at most five characters, so it has
  // at most three decimals: "0.25" gives 0 + 2*100 + 5*10 = 250.
  if (text.empty() || (text[0] != '0' && text[0] != '1')) return std::nullopt;
  int whole = text[0] - '0';
  int thousandths = 0;
  if (text.size() > 1) {
    if (text[1] != '.' || text.size() > 5) return std::nullopt;
    int scale = 100;
    for (const char digit : text.substr(2)) {
      if (digit < '0' || digit > '9') return std::nullopt;
      thousandths += (digit - '0') * scale;
      scale /= 10;
    }
  }
  const int weight = whole * 1000 + thousandths;
  if (weight > 1000) return std::nullopt;
  return weight;
}

// The weight the elements of Accept-Encoding give gzip by name and give "*":
// -1 where neither is named. An element whose weight cannot be read gives
// its coding 0, as a refusal would.
struct Weights {
  int gzip = -1;
  int any = -1;
};

void weigh(std::string_view element, Weights& weights) {
  const std::size_t semicolon = element.find(';');
  const std::string_view coding = trimmed(element.substr(0, semicolon));
  if (coding.empty()) return;
  int weight = 1000;
  // Every parameter after the coding is read in turn, so a later q overrides an earlier one; a
  // parameter without "=", or one not named q in any case, is passed over.
  for (std::size_t from = semicolon; from != std::string_view::npos;) {
    const std::size_t next = element.find(';', from + 1);
    const std::string_view parameter =
        trimmed(element.substr(from + 1, next == std::string_view::npos ? next : next - from - 1));
    from = next;
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos ||
        !sameWord(trimmed(parameter.substr(0, equals)), "q")) {
      continue;
    }
    // An unreadable weight becomes 0, so "gzip;q=high" refuses gzip.
    weight = weightOf(trimmed(parameter.substr(equals + 1))).value_or(0);
  }
  // A coding named twice counts by its highest weight.
  if (sameWord(coding, "gzip") || sameWord(coding, "x-gzip")) {
    weights.gzip = std::max(weights.gzip, weight);
  } else if (coding == "*") {
    weights.any = std::max(weights.any, weight);
  }
}

}  // namespace

bool takesGzip(const Request& request) {
  Weights weights;
  for (const std::string_view header : headersOf(request, "Accept-Encoding")) {
    for (std::size_t from = 0; from <= header.size();) {
      // The last element runs to the header's end. An empty header or a trailing comma gives an
      // empty element, which weigh ignores.
      const std::size_t comma = std::min(header.find(',', from), header.size());
      weigh(header.substr(from, comma - from), weights);
      from = comma + 1;
    }
  }
  // A weight of -1 in both means neither was named, and it fails like a refusal. For "gzip;q=0,
  // *", gzip holds 0 and any holds 1000, and gzip's own 0 decides.
  return (weights.gzip >= 0 ? weights.gzip : weights.any) > 0;
}

bool holdsTag(const Request& request, std::string_view tag) {
  for (std::string_view header : headersOf(request, "If-None-Match")) {
    // A list of entity tags, each "opaque" or W/"opaque", which may hold
    // commas between its quotes.
    for (;;) {
      while (!header.empty() && (isBlank(header.front()) || header.front() == ',')) {
        header.remove_prefix(1);
      }
      if (header.empty()) break;
      if (header.front() == '*') return true;
      // W/ is dropped, so a weak tag matches the strong tag with the same quoted text.
      if (header.starts_with("W/")) header.remove_prefix(2);
      if (header.empty() || header.front() != '"') break;  // not an entity tag: the rest is not read
      // The closing quote is sought from the second character, so commas inside the quotes stay
      // part of the tag, as in "a,b".
      const std::size_t close = header.find('"', 1);
      if (close == std::string_view::npos) break;
      if (header.substr(0, close + 1) == tag) return true;
      header.remove_prefix(close + 1);
    }
  }
  return false;
}

std::string entityTagOf(std::string_view bytes) {
  // FNV-1a starts from the 64-bit offset basis, then xors in each byte and multiplies by the
  // prime, wrapping mod 2^64.
  std::uint64_t hash = 14695981039346656037u;
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211u;
  }
  char text[24];
  // Sixteen hex digits and two quotes fill 18 of the 24 characters, leaving room for the
  // terminator.
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace pakupaku::ranking
