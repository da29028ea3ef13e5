#include "game_over_fake.h"

#include "files/high_score.h"
#include "files/page.h"
#include "game/dialogue.h"
#include "textio/io.h"
#include "textio/stop.h"

namespace pakupaku::testing {

int playOnFake(FakePlatform& fake) {
  Io io(fake);
  try {
    runGame(io);
  } catch (const ProcessExit& exit) {
    return exit.status;
  }
  return -1;
}

std::string scoreFileKey() { return std::string(kScoreFileName); }
std::string pageFileKey() { return std::string(kPageFileName); }

std::string errorReport(int number, const std::string& statement) {
  std::string head = "\r\nrun-time error F" + std::to_string(number);
  head += statement.empty() ? "\r\n- " : ": " + statement + ")\r\n- ";
  return head + std::string(errorMessage(number)) + "\r\n";
}

}  // namespace pakupaku::testing
