#include "game/score_file.h"

#include "runtime/channel.h"
#include "runtime/input.h"
#include "runtime/record.h"
#include "runtime/runtime.h"

namespace pakupaku {

void loadHighScore(Runtime& runtime, GameState& state) {
  state.highScore = 0;
  // A fresh installation has no file; the first new best creates it.
  if (!runtime.platform.fileExists(kScoreFileName)) return;
  openChannel(runtime, kScoreChannel, kScoreFileName);
  // A file that holds no value at all reads as 0; one whose first value
  // cannot be read still stops the program, so that it is never overwritten.
  InputSource& source = findChannel(runtime, kScoreChannel)->input;
  source.endIsNoValue = true;
  readInteger(runtime, source, state.highScore);
  closeChannel(runtime, kScoreChannel);
}

void saveHighScore(Runtime& runtime, const GameState& state) {
  openChannel(runtime, kScoreChannel, kScoreFileName);
  beginFreeFormRecord(runtime, ChannelRef::file(kScoreChannel));
  appendIntegerItem(runtime, state.highScore);
  endRecord(runtime);
  closeChannel(runtime, kScoreChannel);
}

}  // namespace pakupaku
