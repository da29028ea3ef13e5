// Record output through a converting terminal: a double-byte character cut by
// a fold or between two writes of one record still reaches the screen whole
// where it can, and as one replacement character per half where it cannot.
#include <gtest/gtest.h>

#include <string>

#include "platform/fake_platform.h"
#include "platform/terminal_text.h"
#include "runtime/record.h"
#include "runtime/runtime.h"

namespace pakupaku {
namespace {

// UTF-8 of the characters the cases use, written out by hand.
const std::string kReplacement = "\xEF\xBF\xBD";   // U+FFFD
const std::string kDoubleCircle = "\xE2\x97\x8E";  // U+25CE

// The one character beyond ASCII the cases write.
const ScreenCharacter kShown[] = {{0x819D, kDoubleCircle}};

// Record output over a platform that converts standard output as a UTF-8
// terminal would receive it.
class ConvertingPlatform : public FakePlatform {
 public:
  Transfer writeStandard(StandardStream stream, const char* bytes, std::int32_t count) override {
    std::string converted;
    std::string_view rest(bytes, static_cast<std::size_t>(count));
    char window[64];
    while (!rest.empty()) converted.append(window, text_.convert(rest, window));
    FakePlatform::writeStandard(stream, converted.data(),
                                static_cast<std::int32_t>(converted.size()));
    return {count, Failure::none};
  }

 private:
  TerminalText text_{kShown};
};

TEST(TerminalText, AFoldThatCutsACharacterLeavesTheNextLinesIntact) {
  ConvertingPlatform platform;
  Runtime runtime(platform);
  // 78 blanks and two ◎: the fold after 79 bytes cuts the first ◎ in two.
  std::string item = std::string(78, ' ') + "\x81\x9D\x81\x9D";
  writeTextRecord(runtime, ChannelRef::console(), item);
  writeTextRecord(runtime, ChannelRef::console(), "\x81\x9D");
  EXPECT_EQ(platform.output, std::string(78, ' ') + kReplacement + "\r\n" + kReplacement +
                                 kDoubleCircle + "\r\n" + kDoubleCircle);
}

TEST(TerminalText, ACharacterAcrossTwoPiecesOfALongRecordComesOutWhole) {
  ConvertingPlatform platform;
  Runtime runtime(platform);
  // A formatted record never folds. One piece holds 134 bytes: "a" and 66 ◎
  // and the lead byte of the 67th, whose other half goes in the next write.
  std::string circles;
  std::string expected = "a";
  for (int k = 0; k < 67; ++k) {
    circles += "\x81\x9D";
    expected += kDoubleCircle;
  }
  const LayoutElement elements[] = {{" a", 0}, {circles, 0}};
  const RecordLayout layout{elements};
  beginFormattedRecord(runtime, ChannelRef::console(), layout);
  endRecord(runtime);
  EXPECT_EQ(platform.output, expected);
}

}  // namespace
}  // namespace pakupaku
