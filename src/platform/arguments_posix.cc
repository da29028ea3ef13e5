// Arguments on systems whose names are UTF-8: each one becomes Shift-JIS, as
// the file calls expect it. An argument that is not UTF-8, or has a character
// that Shift-JIS lacks, stays as it came.
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/arguments.h"

namespace pakupaku {
namespace {

std::string toShiftJis(const std::string& argument) {
  if (std::all_of(argument.begin(), argument.end(),
                  [](char byte) { return static_cast<unsigned char>(byte) < 0x80; })) {
    return argument;
  }
  iconv_t convert = ::iconv_open("CP932", "UTF-8");
  if (convert == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) return argument;
  std::string copy = argument;
  // Shift-JIS never takes more bytes than UTF-8 for the same characters.
  std::string converted(argument.size(), '\0');
  char* in = copy.data();
  std::size_t inLeft = copy.size();
  char* out = converted.data();
  std::size_t outLeft = converted.size();
  const std::size_t result = ::iconv(convert, &in, &inLeft, &out, &outLeft);
  ::iconv_close(convert);
  if (result == static_cast<std::size_t>(-1) || inLeft != 0) return argument;
  converted.resize(converted.size() - outLeft);
  return converted;
}

}  // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int k = 1; k < argc; ++k) arguments.push_back(toShiftJis(argv[k]));
  return arguments;
}

}  // namespace pakupaku
