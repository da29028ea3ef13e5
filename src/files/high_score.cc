#include "files/high_score.h"

#include "files/channel.h"
#include "textio/input.h"
#include "textio/io.h"
#include "textio/record.h"

namespace pakupaku {
namespace {

// Whether the open channel holds any byte other than those the value reader
// passes over on its way to the end of the file. Reads the channel to the
// first such byte; a failed read counts as a value, so the read that follows
// meets the failure and reports it.
bool holdsValue(Io& io, FileChannel& channel) {
  char bytes[kFileBlockSize];
  for (;;) {
    std::int32_t count = readBytes(io, channel, bytes, kFileBlockSize);
    if (count < 0) return true;
    if (count == 0) return false;
    for (std::int32_t k = 0; k < count; ++k) {
      char byte = bytes[k];
      if (byte != ' ' && byte != '\t' && byte != '\r' && byte != '\n') return true;
    }
  }
}

}  // namespace

void loadHighScore(Io& io, GameState& state) {
  state.highScore = 0;
  // A fresh installation has no file; the first new best creates it.
  if (!io.platform.fileExists(kScoreFileName)) return;
  openChannel(io, kScoreChannel, kScoreFileName);
  bool empty = !holdsValue(io, *findChannel(io, kScoreChannel));
  closeChannel(io, kScoreChannel);
  if (empty) return;
  // Read again from the start, by the rules of every other answer.
  openChannel(io, kScoreChannel, kScoreFileName);
  readInteger(io, findChannel(io, kScoreChannel)->input, state.highScore);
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
