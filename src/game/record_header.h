// The first line of a game's record: its mark, the format's version and what
// the game's standard input was. The record file of `--record`, the web
// page's record of a run and the replay take it from here.
#pragma once

#include <string>
#include <string_view>

namespace pakupaku {
namespace record_header {

inline constexpr std::string_view kMark = "pakupaku record ";
inline constexpr std::string_view kVersion = "1";
inline constexpr std::string_view kTerminal = "terminal";
inline constexpr std::string_view kRedirected = "redirected";

}  // namespace record_header

// The start of a record, written before the first byte of input.
inline std::string recordHeader(bool terminalInput) {
  using namespace record_header;
  return std::string(kMark) + std::string(kVersion) + " " +
         std::string(terminalInput ? kTerminal : kRedirected) + "\n";
}

}  // namespace pakupaku
