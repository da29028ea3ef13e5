#include "platform/recording_platform.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_platform.h"

namespace pakupaku {
namespace {

class RecordingPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.input = "12\n34\n";
    fake.shortRead = 2;  // a pipe whose writer pauses: two bytes a read
    copy = fake.openFile("copy", FileAccess::writeOnly, OpenMode::createNew).handle;
  }
  std::string read(Platform& platform) {
    char buffer[8];
    const Transfer got = platform.readStandardInput(buffer, sizeof buffer);
    return std::string(buffer, static_cast<std::size_t>(got.count));
  }
  FakePlatform fake;
  FileHandle copy;
};

// The copy holds each read's bytes as soon as the read is over.
TEST_F(RecordingPlatformTest, CopiesEveryReadOfStandardInputAtOnce) {
  RecordingPlatform recording(fake, copy, "no copy\r\n");
  const char* const copied[] = {"12", "12\n3", "12\n34\n", "12\n34\n"};
  const char* const reads[] = {"12", "\n3", "4\n", ""};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(read(recording), reads[k]);
    EXPECT_EQ(fake.files["copy"].bytes, copied[k]);
  }
  EXPECT_EQ(fake.error, "");
}

// A copy with a gap would be another game's: after a failed write nothing
// more is copied, the failure is told once, and the reads go on.
TEST_F(RecordingPlatformTest, AFailedCopyIsToldOnceAndTheReadsGoOn) {
  RecordingPlatform recording(fake, copy, "no copy\r\n");
  EXPECT_EQ(read(recording), "12");
  fake.noSpace = true;
  EXPECT_EQ(read(recording), "\n3");
  fake.noSpace = false;
  EXPECT_EQ(read(recording), "4\n");
  EXPECT_EQ(fake.files["copy"].bytes, "12");
  EXPECT_EQ(fake.error, "no copy\r\n");
}

}  // namespace
}  // namespace pakupaku
