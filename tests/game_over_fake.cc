/*
 * Plays a whole game in process over the in-memory platform through a Runtime, and names the
 * game's files.
 */
#include "game_over_fake.h"

#include "game/dialogue.h"
#include "game/score_file.h"
#include "game/score_page.h"
#include "runtime/runtime.h"
#include "support.h"

namespace pakupaku::support {

int playOnFake(FakePlatform& fake) {
  Runtime runtime(fake);
  return exitStatusOf([&] { runGame(runtime); });
}

std::string scoreFileKey() { return std::string(kScoreFileName); }
// The page is keyed by its on-disk name.
std::string pageFileKey() { return std::string(kPageFileName.onDisk); }

}  // namespace pakupaku::support
