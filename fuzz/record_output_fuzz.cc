// Fuzz target: arbitrary sequences of record operations on the console and on
// a file channel. Each line of a free-form console record must stay within
// its 79 columns, whatever formatted records come between.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

// The longest line between the line ends of console output.
std::size_t longestLine(std::string_view output) {
  std::size_t longest = 0, start = 0;
  for (;;) {
    std::size_t end = output.find("\r\n", start);
    std::size_t length = (end == std::string_view::npos ? output.size() : end) - start;
    longest = std::max(longest, length);
    if (end == std::string_view::npos) return longest;
    start = end + 2;
  }
}

// The record under way, and where its console output begins.
struct Underway {
  bool open = false;
  bool freeFormOnConsole = false;
  std::size_t outputStart = 0;
};

// Ends the record under way. A free-form console record's lines are each at
// most 79 bytes once their carriage control is consumed; a formatted record
// is one line of any length.
void finish(Runtime& runtime, const FakePlatform& fake, Underway& record) {
  if (!record.open) return;
  endRecord(runtime);
  record.open = false;
  if (record.freeFormOnConsole &&
      longestLine(std::string_view(fake.output).substr(record.outputStart)) > 79) {
    std::abort();
  }
}

void begin(Runtime& runtime, const FakePlatform& fake, Underway& record, ChannelRef to,
           bool freeForm) {
  finish(runtime, fake, record);
  record.outputStart = fake.output.size();
  if (freeForm) {
    beginFreeFormRecord(runtime, to);
  } else {
    beginFormattedRecord(runtime, to, kLayout);
  }
  record.open = true;
  record.freeFormOnConsole = freeForm && to.isConsole;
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
  Underway record;
  try {
    while (!bytes.empty()) {
      std::uint8_t op = bytes.next();
      ChannelRef to = (op & 0x10) ? ChannelRef::file(7) : ChannelRef::console();
      switch (op % 5) {
        case 0:
          begin(runtime, fake, record, to, true);
          break;
        case 1:
          begin(runtime, fake, record, to, false);
          break;
        case 2:
          if (record.open) {
            std::string text = bytes.take(bytes.next());
            appendCharacterItem(runtime, text.data(), static_cast<std::int32_t>(text.size()));
          }
          break;
        case 3:
          if (record.open) {
            std::uint32_t raw = 0;
            std::string four = bytes.take(4);
            std::memcpy(&raw, four.data(), four.size());
            appendIntegerItem(runtime, static_cast<std::int32_t>(raw));
          }
          break;
        case 4:
          finish(runtime, fake, record);
          break;
      }
    }
    finish(runtime, fake, record);
  } catch (const ProcessExit&) {
    return 0;
  }
  return 0;
}
