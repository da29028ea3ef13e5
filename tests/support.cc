/*
 * Reads the scripted games from the test games directory, caching the common ones on their first
 * call, and builds the won game's variants: the same weeks with different bytes around the
 * answers, or with amounts lowered by the bits of n. It also builds the run-time error report a
 * stop writes, turns a thrown ProcessExit into an exit status, and converts between code page 932
 * and UTF-8 through iconv.
 */
#include "support.h"

#include <iconv.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/fake_platform.h"
#include "runtime/errors.h"

namespace pakupaku::support {

std::string gameScript(std::string_view fileName) {
  // The directory comes from PAKUPAKU_TEST_GAMES, joined to the file name with one slash.
  const std::string path = std::string(PAKUPAKU_TEST_GAMES) + "/" + std::string(fileName);
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read the scripted game " + path);
  std::ostringstream bytes;
  // Binary mode and a copy of the whole buffer keep every byte, CR LF included.
  bytes << file.rdbuf();
  return bytes.str();
}

const std::string& winningWeeks() {
  // Read on the first call only; if that read throws, the next call tries it again.
  static const std::string script = gameScript("won.txt");
  return script;
}

const std::string& laterWinningWeeks() {
  static const std::string script = gameScript("won-later.txt");
  return script;
}

namespace {

// `script` with `change` made to each of its lines (each without its line feed).
std::string eachLine(const std::string& script,
                     const std::function<std::string(std::string)>& change) {
  std::string changed;
  std::size_t at = 0;
  while (at < script.size()) {
    const std::size_t end = script.find('\n', at);
    // Every changed line gets its line feed back, so the result always ends with one.
    changed += change(script.substr(at, end - at)) + "\n";
    at = end + 1;
  }
  return changed;
}

}  // namespace

const std::vector<GameVariant>& sameWonGame() {
  static const std::vector<GameVariant> variants = [] {
    const std::string weeks = winningWeeks();
    // The 5 answers the continue prompt the winning weeks leave open.
    const std::string won = weeks + "5\n";
    // The weeks after the first: won.txt starts with 1 and 250 (plants).
    const std::string rest = weeks.substr(std::string("1\n250\n").size());
    // A carriage return goes before each line feed.
    std::string crlf = eachLine(won, [](std::string line) { return line + "\r"; });
    return std::vector<GameVariant>{
        {"as scripted", won},
        {"typed at a terminal", won, true},
        {"bytes after the game's end", won + "1\n250\nthe game never reads this\n"},
        {"a blank before every answer", eachLine(won, [](std::string line) { return " " + line; })},
        {"a plus sign before every answer",
         eachLine(won, [](std::string line) { return "+" + line; })},
        {"text after every answer",
         eachLine(won, [](std::string line) { return line + " 99,x/y"; })},
        {"leading zeros and another base", "01\n16#FA\n" + rest + "5\n"},
        {"CR LF line ends", crlf},
        {"CR LF line ends at a terminal", crlf, true},
        {"blank lines between the answers",
         eachLine(won, [](std::string line) { return "\n  \n" + line; })},
        {"detours back to the menu", "1\n0\n4\n0\n1\n251\n0\n" + won},
        {"an amount out of range asked again", "1\n300\n-5\n250\n" + rest + "5\n"},
        {"a comma that keeps the last amount", "1\n250\n1\n,\n" + rest.substr(6) + "5\n"},
        {"another answer that stops the game", weeks + "-7\n"},
        {"stopped by the end of input", weeks},
        {"played on to an ending that only equals the best", weeks + "0\n0\nk\n"},
    };
  }();
  return variants;
}

std::string otherWonGame(int n) {
  // won.txt holds its weeks two lines each: the population's number, then
  // the amount.
  const std::string& script = winningWeeks();
  std::string game;
  int week = 0;
  // Each turn takes two lines, one week, and counts the week for the bit below.
  for (std::size_t at = 0; at < script.size(); ++week) {
    const std::size_t amountAt = script.find('\n', at) + 1;
    const std::size_t end = script.find('\n', amountAt);
    // Bit `week` of n lowers that week's amount by one: for n = 5, weeks 0 and 2 are lowered, so a
    // first amount of 250 becomes 249.
    const int amount = std::stoi(script.substr(amountAt, end - amountAt)) - (n >> week & 1);
    // The population's line is copied as it is.
    game += script.substr(at, amountAt - at) + std::to_string(amount) + "\n";
    at = end + 1;
  }
  return game + "5\n";
}

const std::string& losingGame() {
  static const std::string script = gameScript("lost.txt");
  return script;
}

std::string errorReport(std::int32_t number, std::string_view statement) {
  // For 6501 and "READ(CON)" this gives CR LF, "run-time error F6501: READ(CON)", CR LF, a dash
  // and the table's message, and CR LF.
  std::string report = "\r\nrun-time error F" + std::to_string(number);
  if (!statement.empty()) report += ": " + std::string(statement);
  return report + "\r\n- " + std::string(errorMessage(number)) + "\r\n";
}

int exitStatusOf(const std::function<void()>& step) {
  try {
    // Only a ProcessExit is caught; any other exception leaves this function.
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
  // iconv_open reports failure as the value -1 cast to iconv_t.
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
  // One call converts the whole input; it returns -1 cast to size_t on an invalid or incomplete
  // sequence.
  std::size_t done = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
  // Closed before the check, so a throw below leaks no converter.
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1)) {
    throw std::runtime_error(std::string("not ") + from + " or not in " + to);
  }
  // outLeft is the unused tail of the buffer, cut off here.
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::string utf8FromShiftJis(std::string_view shiftJis) { return convert("UTF-8", "CP932", shiftJis); }

std::string shiftJisFromUtf8(std::string_view utf8) { return convert("CP932", "UTF-8", utf8); }

}  // namespace pakupaku::support
