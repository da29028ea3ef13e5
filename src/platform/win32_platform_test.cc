// The Win32 platform on the real system: name conversion, and what Windows
// does with files beyond the platform contract.
#include "platform/win32_platform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/testing/test_directory.h"

namespace pakupaku {
namespace {

// 得点.html in UTF-8 and in UTF-16.
const std::string kScoreName = "\xe5\xbe\x97\xe7\x82\xb9.html";
const std::wstring kScoreWide = L"\x5F97\x70B9.html";

TEST(Win32FileNames, Utf8NamesBecomeUtf16) {
  const std::pair<std::string, std::wstring> names[] = {
      {"score.dat", L"score.dat"},
      {kScoreName, kScoreWide},
      // Half-width katakana ｽｺｱ.
      {"\xef\xbd\xbd\xef\xbd\xba\xef\xbd\xb1", L"\xFF7D\xFF7A\xFF71"},
      // 𠮷, beyond the 16-bit plane: two UTF-16 units.
      {"\xf0\xa0\xae\xb7", L"\xD842\xDFB7"},
  };
  for (const auto& [narrow, wide] : names) {
    wchar_t out[64];
    ASSERT_TRUE(wideFileName(narrow, out, std::size(out))) << narrow;
    EXPECT_EQ(std::wstring(out), wide);
  }
}

TEST(Win32FileNames, NamesThatAreNotUtf8OrDoNotFitAreRefused) {
  wchar_t out[16];
  EXPECT_FALSE(wideFileName(std::string("a\0b", 3), out, std::size(out)));  // a zero byte
  EXPECT_FALSE(wideFileName("name\xe5\xbe", out, std::size(out)));  // a character cut short
  EXPECT_FALSE(wideFileName("\x93\xbe\x93\x5f", out, std::size(out)));  // Shift-JIS, not UTF-8
  EXPECT_FALSE(wideFileName("sixteen-letters!", out, std::size(out)));  // no room for the zero
  EXPECT_TRUE(wideFileName("fifteen-letters", out, std::size(out)));
}

// Names in a directory of the test's own, given in UTF-8. What
// every platform does with files is the platform contract's; these are
// Windows' own: invalid names, sharing, and names on disk in UTF-16.
class Win32Files : public ::testing::Test {
 protected:
  std::string name(const std::string& file) const { return directory.name(file); }
  std::wstring wide(const std::wstring& file) const { return directory.path(file).wstring(); }

  support::TestDirectory directory;
  Win32Platform platform;
};

TEST_F(Win32Files, ANameWindowsRefusesIsInvalid) {
  EXPECT_EQ(platform.openFile(name("bad|name"), FileAccess::readWrite, OpenMode::createNew).failure,
            Failure::invalid);
  EXPECT_EQ(directory.entries(), 0u);
}

TEST_F(Win32Files, ADotInTheNameAndALockDoNotChangeTheIdentity) {
  directory.put("score.dat", "1\r\n");
  std::optional<FileIdentity> score = platform.fileIdentity(name("score.dat"));
  ASSERT_TRUE(score.has_value());
  EXPECT_EQ(platform.fileIdentity(name(".\\score.dat")), score);
  // Looking at a file needs no access to it: a file open with no sharing at
  // all still has its identity.
  HANDLE locked = ::CreateFileW(wide(L"score.dat").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform.fileIdentity(name("score.dat")), score);
  ::CloseHandle(locked);
}

TEST_F(Win32Files, FilesAreSharedForReadingAndWritingOnly) {
  directory.put("score.dat", "         123\r\n");
  Opened first =
      platform.openFile(name("score.dat"), FileAccess::readWrite, OpenMode::openExisting);
  ASSERT_EQ(first.failure, Failure::none);
  Opened second =
      platform.openFile(name("score.dat"), FileAccess::readWrite, OpenMode::openExisting);
  EXPECT_EQ(second.failure, Failure::none);
  platform.closeFile(second.handle);
  platform.closeFile(first.handle);

  // Another opener that shares nothing refuses our open: access denied.
  HANDLE locked = ::CreateFileW(wide(L"score.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  for (FileAccess access : {FileAccess::readWrite, FileAccess::readOnly, FileAccess::writeOnly}) {
    EXPECT_EQ(platform.openFile(name("score.dat"), access, OpenMode::openExisting).failure,
              Failure::accessDenied);
  }
  ::CloseHandle(locked);
}

// A save as the file channel makes it: the new file is written beside the
// open one and renamed over it, all under the name's UTF-16 form.
TEST_F(Win32Files, AUtf8NameIsItsUtf16NameOnDisk) {
  Opened page = platform.openFile(name(kScoreName), FileAccess::readWrite, OpenMode::createNew);
  ASSERT_EQ(page.failure, Failure::none);
  EXPECT_EQ(platform.writeFile(page.handle, " <html>\r\n", 9).count, 9);
  EXPECT_EQ(directory.contents(kScoreWide), " <html>\r\n");

  Replacement replacement;
  ASSERT_EQ(platform.beginReplacement(name(kScoreName), replacement), Failure::none);
  EXPECT_EQ(platform.writeFile(replacement.handle, "new\r\n", 5).count, 5);
  ASSERT_EQ(platform.commitReplacement(replacement), Failure::none);
  EXPECT_EQ(platform.closeFile(page.handle), Failure::none);
  EXPECT_EQ(directory.contents(kScoreWide), "new\r\n");
  EXPECT_EQ(directory.entries(), 1u);
}

}  // namespace
}  // namespace pakupaku
