#include "platform/console_text.h"

#include <windows.h>

namespace pakupaku {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Where converted units go: a window of the caller's output.
struct Output {
  wchar_t* at;
  std::size_t room;

  void put(wchar_t unit) {
    *at++ = unit;
    --room;
  }
  void replacement() { put(kReplacement); }
  // One character of code page 932 (one or two bytes): ASCII as it is, any
  // other through the system's table, or one replacement for each byte when
  // the table does not define it.
  void character(std::string_view bytes) {
    if (static_cast<unsigned char>(bytes[0]) < 0x80) {
      put(static_cast<wchar_t>(bytes[0]));
      return;
    }
    wchar_t unit = 0;
    const int count = static_cast<int>(bytes.size());
    if (::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(), count, &unit, 1) ==
        1) {
      put(unit);
      return;
    }
    for (int k = 0; k < count; ++k) replacement();
  }
};

}  // namespace

std::size_t ConsoleText::convert(std::string_view& input, std::span<wchar_t> output) {
  Output out{output.data(), output.size()};
  showThroughCuts(cuts_, input, out, kMinimumOutput);
  return output.size() - out.room;
}

}  // namespace pakupaku
