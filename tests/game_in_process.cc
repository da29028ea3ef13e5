/*
 * Plays a whole game in process over any platform through a Runtime, and names the game's two
 * files.
 */
#include "game_in_process.h"

#include "game/run_game.h"
#include "game/score_file.h"
#include "game/score_page.h"
#include "runtime/runtime.h"
#include "support.h"

namespace pakupaku::support {

int playGame(Platform& platform) {
  Runtime runtime(platform);
  return exitStatusOf([&] { runGame(runtime); });
}

std::string scoreFileKey() { return std::string(kScoreFileName); }
// The page's key is its on-disk name.
std::string pageFileKey() { return std::string(kPageFileName.onDisk); }

}  // namespace pakupaku::support
