#include "game_over_fake.h"

#include "game/dialogue.h"
#include "game/score_file.h"
#include "game/score_page.h"
#include "runtime/runtime.h"
#include "runtime/stop.h"

namespace pakupaku::testing {

int playOnFake(FakePlatform& fake) {
  Runtime runtime(fake);
  try {
    runGame(runtime);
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
