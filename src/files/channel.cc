/*
 * Finds file channels by number and moves bytes between a channel and the platform. Reads go
 * through the platform's file calls and advance the channel's file offset. Writes go into the
 * channel's in-memory block. beginWriting and beginReading switch the channel's direction.
 */
#include "files/channel.h"

#include "textio/io.h"

namespace pakupaku {

// Returns the first occupied slot with a matching number, or nullptr when none matches, so callers
// must check the result.
FileChannel* findChannel(Io& io, std::int32_t channelNumber) {
  for (auto& slot : io.channels.slots) {
    if (slot && slot->channelNumber == channelNumber) return slot.get();
  }
  return nullptr;
}

void beginWriting(Io& io, FileChannel& channel) {
  (void)io;
  channel.writing = true;
}

void appendToBlock(Io& io, FileChannel& channel, const char* bytes, std::int32_t count) {
  (void)io;
  while (count > 0 && channel.fill < kFileBlockSize) {
    channel.block[channel.fill++] = *bytes++;
    --count;
  }
}

std::int32_t readBytes(Io& io, FileChannel& channel, char* into, std::int32_t count) {
  Transfer got = io.platform.readFile(channel.handle, into, count);
  // On failure, -1 is returned and fileOffset is left unchanged.
  if (got.failure != Failure::none || got.count < 0) return -1;
  channel.fileOffset += got.count;
  return got.count;
}

void beginReading(Io& io, FileChannel& channel) {
  (void)io;
  channel.writing = false;
}

void closeAllChannels(Io& io) { (void)io; }

}  // namespace pakupaku
