#include "support.h"

#include <iconv.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/fake_platform.h"
#include "runtime/errors.h"

namespace pakupaku::support {

std::string gameScript(std::string_view fileName) {
  const std::string path = std::string(PAKUPAKU_TEST_GAMES) + "/" + std::string(fileName);
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read the scripted game " + path);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

const std::string& winningWeeks() {
  static const std::string script = gameScript("won.txt");
  return script;
}

const std::string& laterWinningWeeks() {
  static const std::string script = gameScript("won-later.txt");
  return script;
}

const std::string& losingGame() {
  static const std::string script = gameScript("lost.txt");
  return script;
}

std::string errorReport(std::int32_t number, std::string_view statement) {
  std::string report = "\r\nrun-time error F" + std::to_string(number);
  if (!statement.empty()) report += ": " + std::string(statement);
  return report + "\r\n- " + std::string(errorMessage(number)) + "\r\n";
}

int exitStatusOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const ProcessExit& exit) {
    return exit.status;
  }
  return -1;
}

namespace {

// `bytes` converted by the C library from the character set `from` to `to`.
std::string convert(const char* to, const char* from, std::string_view bytes) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("no conversion from ") + from + " to " + to);
  }
  std::string in(bytes);
  // A character of one or two bytes in code page 932 is at most three in
  // UTF-8, and never more bytes in code page 932 than in UTF-8.
  std::string out(in.size() * 3, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  std::size_t done = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1)) {
    throw std::runtime_error(std::string("not ") + from + " or not in " + to);
  }
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::string utf8FromShiftJis(std::string_view shiftJis) { return convert("UTF-8", "CP932", shiftJis); }

std::string shiftJisFromUtf8(std::string_view utf8) { return convert("CP932", "UTF-8", utf8); }

}  // namespace pakupaku::support
