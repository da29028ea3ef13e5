#include "game/record_file.h"

#include <gtest/gtest.h>

#include <string>

#include "game/replay.h"
#include "game/score_page.h"
#include "platform/fake_platform.h"

namespace pakupaku {
namespace {

TEST(StartRecordFile, MakesTheFileWithItsHeaderOrSaysWhyNot) {
  struct Case {
    const char* what;
    std::string name;
    std::string fault;  // after the name and ": the record cannot be made: "
    std::string bytesAfter;
    std::string shownName;  // the name in the game's code page, when it is not ASCII
  };
  const std::string header = recordHeader(true);
  const Case cases[] = {
      {"a new file", "new.rec", "", header, ""},
      {"an older record, emptied first", "old.rec", "", header, ""},
      {"a file in a missing folder", "missing/new.rec", "no such file", "", ""},
      {"a folder", "folder", "permission denied", "", ""},
      {"a read-only file", "locked.rec", "permission denied", "kept", ""},
      {"the best score's file", "score.dat", "it is one of the game's own files", "         12\r\n",
       ""},
      {"the high-score page", std::string(kPageFileName.onDisk),
       "it is one of the game's own files", "page", std::string(kPageFileName.shown)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    platform.files["old.rec"].bytes = recordOf("0\n0\n0\n0\n0\n0\n0\n0\n", false);
    platform.files["folder"].directory = true;
    platform.files["locked.rec"] = {"kept", true};
    platform.files["score.dat"].bytes = "         12\r\n";
    platform.files[std::string(kPageFileName.onDisk)].bytes = "page";
    // Each file its own identity, as on a disk.
    std::uint64_t index = 100;
    for (auto& [name, file] : platform.files) file.index = index++;
    const RecordFile record = startRecordFile(platform, c.name, true);
    if (c.fault.empty()) {
      EXPECT_EQ(record.fault, "");
      EXPECT_EQ(platform.openCount(), 1);
    } else {
      EXPECT_EQ(record.fault, (c.shownName.empty() ? c.name : c.shownName) +
                                  ": the record cannot be made: " + c.fault);
      EXPECT_EQ(platform.openCount(), 0);
    }
    const auto file = platform.files.find(c.name);
    EXPECT_EQ(file == platform.files.end() ? "" : file->second.bytes, c.bytesAfter);
    EXPECT_EQ(platform.files["score.dat"].bytes, "         12\r\n");
  }
}

// A record whose header could not be written is no record: the file made for
// it goes again.
TEST(StartRecordFile, AFullDeviceLeavesNoHalfMadeRecord) {
  FakePlatform platform;
  platform.noSpace = true;
  const RecordFile record = startRecordFile(platform, "new.rec", false);
  EXPECT_EQ(record.fault, "new.rec: the record cannot be made: no space left on the device");
  EXPECT_EQ(platform.files.count("new.rec"), 0u);
  EXPECT_EQ(platform.openCount(), 0);
}

}  // namespace
}  // namespace pakupaku
