/*
 * Converts game output chunk by chunk into a string, then drops each CR that comes directly before
 * an LF.
 */
#include "ranking/screens.h"

#include <array>

#include "game/texts.h"

namespace pakupaku::ranking {

ScreenText::ScreenText() : converter_(texts::kScreenCharacters) {}

std::string ScreenText::operator()(std::string_view bytes) {
  std::string converted;
  std::array<char, 256> buffer{};
  while (!bytes.empty()) converted.append(buffer.data(), converter_.convert(bytes, buffer));
  std::string lines;
  lines.reserve(converted.size());
  for (std::size_t at = 0; at < converted.size(); ++at) {
    // Only a CR whose LF follows within this same call's output is dropped; any other CR is kept.
    if (converted[at] == '\r' && at + 1 < converted.size() && converted[at + 1] == '\n') continue;
    lines.push_back(converted[at]);
  }
  return lines;
}

}  // namespace pakupaku::ranking
