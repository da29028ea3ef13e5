/*
 * Turns the program's arguments, which exclude its own name, into one request together with the
 * fields that request needs. It also supplies the usage and version texts. The first argument
 * picks the request, and the number of arguments then decides between the valid form and a usage
 * error that carries a message. With no arguments, the CommandLine is returned as
 * default-constructed.
 */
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
  } else if (first == "--record" && count == 2) {
    command.request = Request::record;
    command.record = arguments[1];
  } else if (first == "--record") {
    command.request = Request::usageError;
    command.fault = "--record takes the name of the file to keep the record in";
  } else if (first == "--replay" && (count == 2 || (count == 3 && arguments[2] == "--screens"))) {
    command.request = Request::replay;
    command.record = arguments[1];
    command.screens = count == 3;
  } else if (first == "--replay") {
    command.request = Request::usageError;
    command.fault = "--replay takes a record's file name, then --screens or nothing";
  } else if (first == "--help" || first == "--version") {
    command.request = Request::usageError;
    command.fault = first + " takes no argument";
  } else {
    command.request = Request::usageError;
    // The unknown argument goes through shownText before it is put into the message.
    command.fault = "unknown argument \"" + shownText(first) + "\"";
  }
  return command;
}

std::string_view usageText() {
  return "Usage: pakupaku\r\n"
         "       pakupaku --record FILE\r\n"
         "       pakupaku --replay FILE [--screens]\r\n"
         "       pakupaku --verify SCORE PASSWORD\r\n"
         "       pakupaku --verify PAGE\r\n"
         "       pakupaku --help | --version\r\n"
         "With no argument, play the food-chain game.\r\n"
         "  --record FILE            play, and keep in FILE every byte the game reads\r\n"
         "                           from standard input, as it reads it\r\n"
         "  --replay FILE            play the record in FILE again, in memory, and\r\n"
         "                           show the best score it made, its date and its\r\n"
         "                           password\r\n"
         "  --replay FILE --screens  show the whole replayed game as well\r\n"
         "  --verify SCORE PASSWORD  check that the password (its eight characters)\r\n"
         "                           belongs to the score\r\n"
         "  --verify PAGE            check the score and the password that a saved\r\n"
         "                           high-score page states\r\n"
         "  --help                   show this usage\r\n"
         "  --version                show the version\r\n"
         "A check exits with 0 when the password belongs to the score, 1 when it\r\n"
         "does not and 2 when it cannot tell. A replay exits with 0 when its game\r\n"
         "reached the goal, 1 when it did not and 2 when the file is no record.\r\n";
}

// PAKUPAKU_VERSION must expand to a string literal, since it is joined to the prefix by literal
// concatenation.
std::string versionLine() { return "pakupaku " PAKUPAKU_VERSION; }

}  // namespace pakupaku
