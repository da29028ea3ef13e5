#include "platform/terminal_text.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>

namespace pakupaku {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Where converted bytes go: a window of the caller's output.
struct Output {
  char* at;
  std::size_t room;
  ScreenCharacters characters;

  void put(std::string_view bytes) {
    std::memcpy(at, bytes.data(), bytes.size());
    at += bytes.size();
    room -= bytes.size();
  }
  void replacement() { put(kReplacement); }
  // One character of code page 932 (one or two bytes): ASCII as it is, any
  // other as the table shows it, or one replacement for each byte when the
  // table does not hold it.
  void character(std::string_view bytes) {
    if (static_cast<unsigned char>(bytes[0]) < 0x80) {
      put(bytes);
      return;
    }
    auto code = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]));
    if (bytes.size() == 2) {
      code = static_cast<std::uint16_t>(code << 8 | static_cast<unsigned char>(bytes[1]));
    }
    auto found = std::lower_bound(
        characters.begin(), characters.end(), code,
        [](const ScreenCharacter& each, std::uint16_t wanted) { return each.code < wanted; });
    if (found != characters.end() && found->code == code) {
      put(found->utf8);
      return;
    }
    for (std::size_t k = 0; k < bytes.size(); ++k) replacement();
  }
};

}  // namespace

bool namesShiftJis(std::string_view codeset) {
  // Spellings differ in case and in their dashes and underscores.
  std::string name;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return name == "SHIFTJIS" || name == "SJIS" || name == "CP932" || name == "WINDOWS31J";
}

bool localeTakesShiftJis() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = current != nullptr ? current : "C";
  // A locale the system does not have leaves the character set unknown; the
  // terminal then gets UTF-8, as nearly every terminal here expects.
  bool shiftJis = std::setlocale(LC_CTYPE, "") != nullptr && namesShiftJis(nl_langinfo(CODESET));
  std::setlocale(LC_CTYPE, saved.c_str());
  return shiftJis;
}

std::size_t TerminalText::convert(std::string_view& input, std::span<char> output) {
  Output out{output.data(), output.size(), characters_};
  showThroughCuts(cuts_, input, out, kMinimumOutput);
  return output.size() - out.room;
}

}  // namespace pakupaku
