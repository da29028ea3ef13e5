#include "platform/terminal_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>

namespace pakupaku {
namespace {

constexpr char kReplacement[] = {'\xEF', '\xBF', '\xBD'};  // U+FFFD in UTF-8

// Where converted bytes go: a window of the caller's output.
struct Output {
  char* at;
  std::size_t room;

  void put(const char* bytes, std::size_t count) {
    std::memcpy(at, bytes, count);
    at += count;
    room -= count;
  }
  void replacement() { put(kReplacement, sizeof kReplacement); }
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

struct TerminalText::Converter {
  explicit Converter(iconv_t opened) : handle(opened) {}
  ~Converter() { iconv_close(handle); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  iconv_t handle;
};

std::unique_ptr<TerminalText> TerminalText::open() {
  iconv_t handle = iconv_open("UTF-8", "CP932");
  if (handle == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) return nullptr;
  return std::unique_ptr<TerminalText>(new TerminalText(std::make_unique<Converter>(handle)));
}

TerminalText::TerminalText(std::unique_ptr<Converter> converter)
    : converter_(std::move(converter)) {}

TerminalText::~TerminalText() = default;

std::size_t TerminalText::convert(std::string_view& input, std::span<char> output) {
  Output out{output.data(), output.size()};
  // Converts whole characters through the code page 932 table; returns the
  // number of bytes taken. A character the table does not define shows as
  // one replacement for each of its bytes.
  auto translate = [&](std::string_view characters) {
    char* in = const_cast<char*>(characters.data());  // iconv does not write through it
    std::size_t left = characters.size();
    bool whole =
        iconv(converter_->handle, &in, &left, &out.at, &out.room) != static_cast<std::size_t>(-1);
    std::size_t taken = characters.size() - left;
    if (!whole && errno == EILSEQ && out.room >= 2 * sizeof kReplacement) {
      std::size_t size = isShiftJisLead(static_cast<unsigned char>(characters[taken])) ? 2 : 1;
      for (std::size_t k = 0; k < size; ++k) out.replacement();
      taken += size;
    }
    return taken;
  };

  while (!input.empty() && out.room >= kMinimumOutput) {
    ShiftJisCuts::Piece piece = cuts_.next(input);
    switch (piece.kind) {
      case ShiftJisCuts::Kind::characters:
        input.remove_prefix(translate(piece.bytes));
        break;
      case ShiftJisCuts::Kind::joined:
        translate(piece.bytes);
        break;
      case ShiftJisCuts::Kind::lone:
        out.replacement();
        break;
      case ShiftJisCuts::Kind::held:
        break;
    }
  }
  return output.size() - out.room;
}

}  // namespace pakupaku
