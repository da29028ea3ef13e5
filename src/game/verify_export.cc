// The check of a score for the web page's form: the page calls these C
// functions of the compiled game, so that it gives the same verdicts as
// `pakupaku --verify SCORE PASSWORD`, from the same code.
#include <string>

#include "game/verify.h"

namespace {

std::string lastLine;  // the line of the last check, until the next one

}  // namespace

// Checks `score` and `password` (zero-ended, as typed): 0 when the password
// belongs to the score, 1 when it does not, 2 when they cannot be checked.
extern "C" int pakupaku_check_score(const char* score, const char* password) {
  const pakupaku::CheckResult result = pakupaku::checkScore(score, password);
  lastLine = result.line;
  return static_cast<int>(result.status);
}

// The verdict of the last check, or what was wrong with its score or password.
extern "C" const char* pakupaku_check_line() { return lastLine.c_str(); }
