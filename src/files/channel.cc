#include "files/channel.h"

#include "textio/io.h"

namespace pakupaku {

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

void closeAllChannels(Io& io) { (void)io; }

}  // namespace pakupaku
