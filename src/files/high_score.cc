#include "files/high_score.h"

#include "files/channel.h"
#include "textio/input.h"
#include "textio/io.h"
#include "textio/record.h"

namespace pakupaku {

void loadHighScore(Io& io, GameState& state) {
  state.highScore = 0;
  // A fresh installation has no file; the first new best creates it.
  if (!io.platform.fileExists(kScoreFileName)) return;
  openChannel(io, kScoreChannel, kScoreFileName);
  // A file that holds no value at all reads as 0; one whose first value
  // cannot be read still stops the program, so that it is never overwritten.
  InputSource& source = findChannel(io, kScoreChannel)->input;
  source.endIsNoValue = true;
  readInteger(io, source, state.highScore);
  closeChannel(io, kScoreChannel);
}

void saveHighScore(Io& io, const GameState& state) {
  openChannel(io, kScoreChannel, kScoreFileName);
  beginFreeFormRecord(io, ChannelRef::file(kScoreChannel));
  appendIntegerItem(io, state.highScore);
  endRecord(io);
  closeChannel(io, kScoreChannel);
}

}  // namespace pakupaku
