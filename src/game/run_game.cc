#include "game/run_game.h"

#include <cstdint>

#include "game/dialogue.h"
#include "game/password.h"
#include "game/score_file.h"
#include "game/state.h"
#include "runtime/runtime.h"

namespace pakupaku {
namespace {

constexpr std::int32_t kStartPauseMilliseconds = 500;

}  // namespace

void runGame(Runtime& runtime, PlayLog* log) {
  GameState state;
  fillPasswordTables(state);
  loadHighScore(runtime, state);
  writeTitleBanner(runtime);
  // Nobody watches a redirected run, so only a terminal gets the pause.
  if (runtime.platform.isTerminal(StandardStream::output)) {
    runtime.platform.pause(kStartPauseMilliseconds);
  }
  writeFirstStatusScreen(runtime, state);
  for (;;) playTurn(runtime, state, log);
}


}  // namespace pakupaku
