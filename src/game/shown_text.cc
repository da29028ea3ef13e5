/*
 * Turns UTF-8 into code page 932 one character at a time: ASCII bytes pass as they are, and each
 * other character is looked up in texts::kScreenCharacters and replaced by its code, or by one "?"
 * when it is missing.
 */
#include "game/shown_text.h"

#include "game/texts.h"

namespace pakupaku {

std::string shownText(std::string_view utf8) {
  std::string shown;
  while (!utf8.empty()) {
    const auto first = static_cast<unsigned char>(utf8.front());
    if (first < 0x80) {
      shown += utf8.front();
      utf8.remove_prefix(1);
      continue;
    }
    // The lead byte and the continuation bytes that follow it, as many as it
    // announces at most.
    const std::size_t announced = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    // Stops at the first byte that is no continuation, so "\xE6" before "ab" is taken alone and
    // becomes one "?".
    std::size_t size = 1;
    while (size < announced && size < utf8.size() &&
           (static_cast<unsigned char>(utf8[size]) & 0xC0) == 0x80) {
      ++size;
    }
    const std::string_view character = utf8.substr(0, size);
    utf8.remove_prefix(character.size());
    bool known = false;
    for (const ScreenCharacter& each : texts::kScreenCharacters) {
      if (each.utf8 != character) continue;
      // Codes above 0xFF take two bytes, high first: 0x8160 gives 0x81 then 0x60.
      if (each.code > 0xFF) shown += static_cast<char>(each.code >> 8);
      shown += static_cast<char>(each.code & 0xFF);
      known = true;
      break;
    }
    if (!known) shown += '?';
  }
  return shown;
}

}  // namespace pakupaku
