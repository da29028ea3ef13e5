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

// The first byte of a code page 932 double-byte character.
bool isLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// A byte that may follow a lead byte.
bool isTrail(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

bool isLineEnd(unsigned char byte) { return byte == '\r' || byte == '\n'; }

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
  // Converts bytes through the code page 932 table; returns false when the
  // table stopped at a byte it could not take.
  auto translate = [&](const char* bytes, std::size_t& left) {
    char* in = const_cast<char*>(bytes);  // iconv does not write through it
    return iconv(converter_->handle, &in, &left, &out.at, &out.room) !=
           static_cast<std::size_t>(-1);
  };

  while (!input.empty() && out.room >= kMinimumOutput) {
    auto first = static_cast<unsigned char>(input.front());
    if (heldLead_ != 0) {
      // The last write ended in a lead byte: this byte completes it, or it
      // stands alone.
      if (isTrail(first)) {
        const char pair[2] = {static_cast<char>(heldLead_), input.front()};
        std::size_t left = sizeof pair;
        if (!translate(pair, left)) {
          out.replacement();
          out.replacement();
        }
        input.remove_prefix(1);
      } else {
        out.replacement();
        otherHalfDue_ = isLineEnd(first);
      }
      heldLead_ = 0;
      continue;
    }
    if (otherHalfDue_) {
      if (isLineEnd(first)) {
        out.put(input.data(), 1);
        input.remove_prefix(1);
        continue;
      }
      otherHalfDue_ = false;
      if (isTrail(first)) {
        out.replacement();
        input.remove_prefix(1);
        continue;
      }
    }

    std::size_t left = input.size();
    bool whole = translate(input.data(), left);
    input.remove_prefix(input.size() - left);
    if (whole || errno == E2BIG) continue;

    // The table stopped at a byte it cannot take (or at a lead byte that ends
    // the input).
    auto bad = static_cast<unsigned char>(input.front());
    if (input.size() == 1 && isLead(bad)) {
      heldLead_ = bad;
      input.remove_prefix(1);
      continue;
    }
    unsigned char next = input.size() > 1 ? static_cast<unsigned char>(input[1]) : 0;
    if (isLead(bad) && isTrail(next)) {
      // A pair the table does not define: one replacement for each byte.
      out.replacement();
      out.replacement();
      input.remove_prefix(2);
      continue;
    }
    out.replacement();
    input.remove_prefix(1);
    otherHalfDue_ = isLead(bad) && isLineEnd(next);
  }
  return output.size() - out.room;
}

}  // namespace pakupaku
