// Fuzz target: arbitrary sequences of record operations on the console and on
// a file channel. Each free-form console line must stay within its 79 columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/fake_platform.h"
#include "runtime/channel.h"
#include "runtime/record.h"
#include "runtime/runtime.h"

namespace {

using namespace pakupaku;

const LayoutElement kElements[] = {{" ", 0}, {"|", 0}, {{}, 4}, {"ab", 0},
                                   {{}, 2},  {"c", 0}, {{}, 1}, {"  |", 0}};
const RecordLayout kLayout{kElements};

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t next() { return empty() ? 0 : data_[at_++]; }
  std::string take(std::size_t count) {
    count = std::min(count, size_ - at_);
    std::string bytes(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The longest console line between two line ends.
std::size_t longestLine(const std::string& output) {
  std::size_t longest = 0, start = 0;
  for (;;) {
    std::size_t end = output.find("\r\n", start);
    std::size_t length = (end == std::string::npos ? output.size() : end) - start;
    longest = std::max(longest, length);
    if (end == std::string::npos) return longest;
    start = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FakePlatform fake;
  fake.files["out"];
  Runtime runtime(fake);
  auto channel = std::make_unique<FileChannel>();
  channel->channelNumber = 7;
  channel->handle = fake.openFile("out", FileAccess::readWrite, OpenMode::openExisting).handle;
  channel->writing = true;
  runtime.channels.slots[0] = std::move(channel);

  Bytes bytes(data, size);
  bool open = false;
  bool formattedOnConsole = false;
  try {
    while (!bytes.empty()) {
      std::uint8_t op = bytes.next();
      ChannelRef to = (op & 0x10) ? ChannelRef::file(7) : ChannelRef::console();
      switch (op % 5) {
        case 0:
          if (open) endRecord(runtime);
          beginFreeFormRecord(runtime, to);
          open = true;
          break;
        case 1:
          if (open) endRecord(runtime);
          beginFormattedRecord(runtime, to, kLayout);
          formattedOnConsole = formattedOnConsole || to.isConsole;
          open = true;
          break;
        case 2:
          if (open) {
            std::string text = bytes.take(bytes.next());
            appendCharacterItem(runtime, text.data(), static_cast<std::int32_t>(text.size()));
          }
          break;
        case 3:
          if (open) {
            std::uint32_t raw = 0;
            std::string four = bytes.take(4);
            std::memcpy(&raw, four.data(), four.size());
            appendIntegerItem(runtime, static_cast<std::int32_t>(raw));
          }
          break;
        case 4:
          if (open) endRecord(runtime);
          open = false;
          break;
      }
    }
    if (open) endRecord(runtime);
  } catch (const ProcessExit&) {
    return 0;
  }
  // A free-form console line is at most 79 bytes once its carriage control
  // is consumed.
  if (!formattedOnConsole && longestLine(fake.output) > 79) std::abort();
  return 0;
}
