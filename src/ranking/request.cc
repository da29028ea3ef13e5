/*
 * Looks up headers, query parameters and form parts in the ordered Field lists of Request and
 * Response. Header names match in any case, while parameter and part names must match exactly.
 * setHeader keeps one header per name, and OpenFile owns a file descriptor and closes it unless it
 * has been released or moved away.
 */
#include "ranking/request.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace pakupaku::ranking {
namespace {

// Sizes are compared first, and then each byte is folded with std::tolower. The cast to unsigned
// char keeps bytes above 127 from reaching tolower as negative values.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Only the first match counts, so repeated names after it are ignored. The returned view points
// into `fields` and is valid only while they live.
std::optional<std::string_view> firstOf(const std::vector<Field>& fields, std::string_view name,
                                        bool anyCase) {
  for (const Field& field : fields) {
    if (anyCase ? sameName(field.name, name) : field.name == name) return field.value;
  }
  return std::nullopt;
}

std::size_t countOf(const std::vector<Field>& fields, std::string_view name, bool anyCase) {
  return static_cast<std::size_t>(std::count_if(fields.begin(), fields.end(), [&](const Field& f) {
    return anyCase ? sameName(f.name, name) : f.name == name;
  }));
}

}  // namespace

OpenFile::~OpenFile() {
  if (descriptor_ >= 0) close(descriptor_);
}

// The self-move check keeps the descriptor from being closed and then taken back. Any descriptor
// already held is closed before the other's is taken, and the other is left at -1 so its
// destructor closes nothing.
OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    size_ = other.size_;
  }
  return *this;
}

std::optional<std::string_view> headerOf(const Request& request, std::string_view name) {
  return firstOf(request.headers, name, true);
}

std::optional<std::string_view> fieldOf(const std::vector<Field>& fields, std::string_view name) {
  return firstOf(fields, name, false);
}

std::vector<std::string_view> headersOf(const Request& request, std::string_view name) {
  std::vector<std::string_view> values;
  for (const Field& header : request.headers) {
    if (sameName(header.name, name)) values.push_back(header.value);
  }
  return values;
}

std::size_t headerCount(const Request& request, std::string_view name) {
  return countOf(request.headers, name, true);
}

std::size_t fieldCount(const std::vector<Field>& fields, std::string_view name) {
  return countOf(fields, name, false);
}

// Every header of that name, in any case, is removed, and the new one is appended at the end, so
// the header's position may change.
void setHeader(Response& response, std::string_view name, std::string value) {
  std::erase_if(response.headers, [&](const Field& field) { return sameName(field.name, name); });
  response.headers.push_back({std::string(name), std::move(value)});
}

std::optional<std::string_view> headerOf(const Response& response, std::string_view name) {
  return firstOf(response.headers, name, true);
}

// Without a ';', find gives npos and substr keeps the whole value. For example,
// "Multipart/Form-Data; boundary=x" gives "multipart/form-data". Spaces and tabs are dropped
// anywhere in the type, not only at its ends.
std::string mediaTypeOf(std::string_view contentType) {
  const std::string_view type = contentType.substr(0, contentType.find(';'));
  std::string media;
  for (const char c : type) {
    if (c != ' ' && c != '\t')
      media += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return media;
}

}  // namespace pakupaku::ranking
