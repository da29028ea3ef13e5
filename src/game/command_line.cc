#include "game/command_line.h"

#include "game/shown_text.h"
#include "game/version.h"

namespace pakupaku {

CommandLine readCommandLine(const std::vector<std::string>& arguments) {
  CommandLine command;
  if (arguments.empty()) return command;
  const std::string& first = arguments.front();
  const std::size_t count = arguments.size();
  if (first == "--help" && count == 1) {
    command.request = Request::help;
  } else if (first == "--version" && count == 1) {
    command.request = Request::version;
  } else if (first == "--verify" && count == 2) {
    command.request = Request::checkPage;
    command.page = arguments[1];
  } else if (first == "--verify" && count == 3) {
    command.request = Request::checkScore;
    command.score = arguments[1];
    command.password = arguments[2];
  } else if (first == "--verify") {
    command.request = Request::usageError;
    command.fault = "--verify takes a page, or a score and a password";
  } else if (first == "--help" || first == "--version") {
    command.request = Request::usageError;
    command.fault = first + " takes no argument";
  } else {
    command.request = Request::usageError;
    command.fault = "unknown argument \"" + shownText(first) + "\"";
  }
  return command;
}

std::string_view usageText() {
  return "Usage: pakupaku\r\n"
         "       pakupaku --verify SCORE PASSWORD\r\n"
         "       pakupaku --verify PAGE\r\n"
         "       pakupaku --help | --version\r\n"
         "With no argument, play the food-chain game.\r\n"
         "  --verify SCORE PASSWORD  check that the password (its eight characters)\r\n"
         "                           belongs to the score\r\n"
         "  --verify PAGE            check the score and the password that a saved\r\n"
         "                           high-score page states\r\n"
         "  --help                   show this usage\r\n"
         "  --version                show the version\r\n"
         "A check exits with 0 when the password belongs to the score, 1 when it\r\n"
         "does not and 2 when it cannot tell.\r\n";
}

std::string versionLine() { return "pakupaku " PAKUPAKU_VERSION; }

}  // namespace pakupaku
