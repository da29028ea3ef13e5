#include "platform/console_text.h"

#include <windows.h>

namespace pakupaku {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;
constexpr unsigned kCodePage = 932;

// Where converted units go: a window of the caller's output.
struct Output {
  wchar_t* at;
  std::size_t room;

  void put(wchar_t unit) {
    *at++ = unit;
    --room;
  }
  // One character of code page 932 (one or two bytes), or one replacement
  // for each byte when the table does not define it.
  void character(const char* bytes, int count) {
    wchar_t unit = 0;
    if (::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, count, &unit, 1) == 1) {
      put(unit);
      return;
    }
    for (int k = 0; k < count; ++k) put(kReplacement);
  }
};

}  // namespace

std::size_t ConsoleText::convert(std::string_view& input, std::span<wchar_t> output) {
  Output out{output.data(), output.size()};
  while (!input.empty() && out.room >= kMinimumOutput) {
    ShiftJisCuts::Piece piece = cuts_.next(input);
    switch (piece.kind) {
      case ShiftJisCuts::Kind::characters: {
        // One character at a time, as long as there is room for it.
        std::string_view rest = piece.bytes;
        while (!rest.empty() && out.room >= kMinimumOutput) {
          auto first = static_cast<unsigned char>(rest.front());
          int size = isShiftJisLead(first) ? 2 : 1;
          if (first < 0x80) {
            out.put(static_cast<wchar_t>(first));
          } else {
            out.character(rest.data(), size);
          }
          rest.remove_prefix(static_cast<std::size_t>(size));
        }
        input.remove_prefix(piece.bytes.size() - rest.size());
        break;
      }
      case ShiftJisCuts::Kind::joined:
        out.character(piece.bytes.data(), 2);
        break;
      case ShiftJisCuts::Kind::lone:
        out.put(kReplacement);
        break;
      case ShiftJisCuts::Kind::held:
        break;
    }
  }
  return output.size() - out.room;
}

}  // namespace pakupaku
