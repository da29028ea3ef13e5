// The Win32 platform on the real system: error classes, name conversion, and
// files opened, shared, cut and replaced in a directory of their own.
#include "platform/win32_platform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pakupaku {
namespace {

// 最高得点.html in code page 932 and in UTF-16.
const std::string kPageName = "\x8d\xc5\x8d\x82\x93\xbe\x93\x5f.html";
const std::wstring kPageWide = L"\x6700\x9AD8\x5F97\x70B9.html";

TEST(Win32Failure, EachErrorCodeHasItsClass) {
  const std::pair<DWORD, Failure> cases[] = {
      {ERROR_FILE_EXISTS, Failure::exists},
      {ERROR_ALREADY_EXISTS, Failure::exists},
      {ERROR_FILE_NOT_FOUND, Failure::notFound},
      {ERROR_PATH_NOT_FOUND, Failure::notFound},
      {ERROR_INVALID_DRIVE, Failure::notFound},
      {ERROR_FILENAME_EXCED_RANGE, Failure::notFound},
      {ERROR_ACCESS_DENIED, Failure::accessDenied},
      {ERROR_SHARING_VIOLATION, Failure::accessDenied},
      {ERROR_LOCK_VIOLATION, Failure::accessDenied},
      {ERROR_WRITE_PROTECT, Failure::accessDenied},
      {ERROR_TOO_MANY_OPEN_FILES, Failure::tooManyFiles},
      {ERROR_DISK_FULL, Failure::deviceFull},
      {ERROR_HANDLE_DISK_FULL, Failure::deviceFull},
      {ERROR_INVALID_NAME, Failure::invalid},
      {ERROR_INVALID_PARAMETER, Failure::invalid},
      {ERROR_NOT_ENOUGH_MEMORY, Failure::other},
      {ERROR_GEN_FAILURE, Failure::other},
      {ERROR_SUCCESS, Failure::other},
  };
  for (const auto& [error, failure] : cases) {
    EXPECT_EQ(failureFromWindowsError(error), failure) << "error " << error;
  }
}

TEST(Win32FileNames, CodePage932NamesBecomeUtf16) {
  const std::pair<std::string, std::wstring> names[] = {
      {"score.dat", L"score.dat"},
      {kPageName, kPageWide},
      // 表 ends in 0x5C, a backslash on its own: it stays part of the character.
      {"\x95\x5c.txt", L"\x8868.txt"},
      // Half-width katakana ｽｺｱ.
      {"\xbd\xba\xb1", L"\xFF7D\xFF7A\xFF71"},
  };
  for (const auto& [narrow, wide] : names) {
    wchar_t out[64];
    ASSERT_TRUE(wideFileName(narrow, out, std::size(out))) << narrow;
    EXPECT_EQ(std::wstring(out), wide);
  }
}

TEST(Win32FileNames, NamesThatAreNotCodePage932OrDoNotFitAreRefused) {
  wchar_t out[16];
  EXPECT_FALSE(wideFileName(std::string("a\0b", 3), out, std::size(out)));  // a zero byte
  EXPECT_FALSE(wideFileName("name\x81", out, std::size(out)));  // a lead byte alone at the end
  EXPECT_FALSE(wideFileName("sixteen-letters!", out, std::size(out)));  // no room for the zero
  EXPECT_TRUE(wideFileName("fifteen-letters", out, std::size(out)));
}

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end. Names in it are given in code page 932.
class Win32Files : public ::testing::Test {
 protected:
  Win32Files() {
    wchar_t temp[MAX_PATH];
    DWORD length = ::GetTempPathW(MAX_PATH, temp);
    static int made = 0;
    directory_ =
        std::filesystem::path(std::wstring(temp, length)) /
        (L"pakupaku-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++made));
    std::filesystem::create_directories(directory_);
  }
  ~Win32Files() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  // The name of `file` in the directory, in code page 932.
  std::string name(const std::string& file) const {
    std::wstring wide = directory_.wstring();
    char narrow[MAX_PATH * 2];
    int length = ::WideCharToMultiByte(932, 0, wide.c_str(), static_cast<int>(wide.size()), narrow,
                                       sizeof narrow, nullptr, nullptr);
    return std::string(narrow, static_cast<std::size_t>(length)) + "\\" + file;
  }
  std::filesystem::path wide(const std::wstring& file) const { return directory_ / file; }

  std::string contents(const std::wstring& file) const {
    std::ifstream in(wide(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void put(const std::wstring& file, const std::string& bytes) const {
    std::ofstream(wide(file), std::ios::binary) << bytes;
  }
  std::size_t entries() const {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory_)) {
      ++count;
    }
    return count;
  }

  Win32Platform platform;
  std::filesystem::path directory_;
};

TEST_F(Win32Files, CreatesNewOrOpensExistingAndTellsWhyNot) {
  const std::string file = name("score.dat");
  EXPECT_FALSE(platform.fileExists(file));
  EXPECT_EQ(platform.openFile(file, FileAccess::readWrite, OpenMode::openExisting).failure,
            Failure::notFound);
  Opened created = platform.openFile(file, FileAccess::readWrite, OpenMode::createNew);
  ASSERT_EQ(created.failure, Failure::none);
  EXPECT_TRUE(platform.fileExists(file));
  EXPECT_EQ(platform.openFile(file, FileAccess::readWrite, OpenMode::createNew).failure,
            Failure::exists);
  EXPECT_EQ(
      platform.openFile(name("missing\\score.dat"), FileAccess::readWrite, OpenMode::createNew)
          .failure,
      Failure::notFound);
  EXPECT_EQ(platform.openFile(name("bad|name"), FileAccess::readWrite, OpenMode::createNew).failure,
            Failure::invalid);
  EXPECT_EQ(platform.closeFile(created.handle), Failure::none);
}

TEST_F(Win32Files, TheSameFileHasOneIdentityThroughEveryName) {
  put(L"score.dat", "1\r\n");
  put(L"other.dat", "2\r\n");
  std::optional<FileIdentity> score = platform.fileIdentity(name("score.dat"));
  ASSERT_TRUE(score.has_value());
  EXPECT_EQ(platform.fileIdentity(name("score.dat")), score);
  EXPECT_EQ(platform.fileIdentity(name(".\\score.dat")), score);
  EXPECT_NE(platform.fileIdentity(name("other.dat")), score);
  EXPECT_EQ(platform.fileIdentity(name("missing.dat")), std::nullopt);
  // Looking at a file needs no access to it: a file open with no sharing at
  // all still has its identity.
  HANDLE locked = ::CreateFileW(wide(L"score.dat").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform.fileIdentity(name("score.dat")), score);
  ::CloseHandle(locked);
}

TEST_F(Win32Files, FilesAreSharedForReadingAndWritingOnly) {
  put(L"score.dat", "         123\r\n");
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

TEST_F(Win32Files, ADirectoryIsRefusedAccessAndIsNoRegularFile) {
  std::filesystem::create_directory(wide(L"score.dat"));
  EXPECT_TRUE(platform.fileExists(name("score.dat")));
  EXPECT_FALSE(platform.isRegularFile(name("score.dat")));
  EXPECT_TRUE(platform.fileIdentity(name("score.dat")).has_value());
  for (FileAccess access : {FileAccess::readWrite, FileAccess::readOnly, FileAccess::writeOnly}) {
    EXPECT_EQ(platform.openFile(name("score.dat"), access, OpenMode::openExisting).failure,
              Failure::accessDenied);
  }
}

TEST_F(Win32Files, ReadsWritesAndCutsWhereTheHandleAllows) {
  put(L"score.dat", std::string(40, 'x'));
  EXPECT_TRUE(platform.isRegularFile(name("score.dat")));
  Opened file = platform.openFile(name("score.dat"), FileAccess::readWrite, OpenMode::openExisting);
  ASSERT_EQ(file.failure, Failure::none);
  char bytes[64];
  EXPECT_EQ(platform.readFile(file.handle, bytes, 16).count, 16);
  // The cut also moves the position: the next write goes where the file ends.
  EXPECT_EQ(platform.truncateFile(file.handle, 3), Failure::none);
  Transfer put = platform.writeFile(file.handle, "abc\r\n", 5);
  EXPECT_EQ(put.count, 5);
  EXPECT_EQ(put.failure, Failure::none);
  EXPECT_EQ(platform.closeFile(file.handle), Failure::none);
  EXPECT_EQ(contents(L"score.dat"), "xxxabc\r\n");

  Opened reading =
      platform.openFile(name("score.dat"), FileAccess::readOnly, OpenMode::openExisting);
  ASSERT_EQ(reading.failure, Failure::none);
  EXPECT_EQ(platform.truncateFile(reading.handle, 0), Failure::accessDenied);
  EXPECT_EQ(platform.writeFile(reading.handle, "5", 1).failure, Failure::accessDenied);
  Transfer got = platform.readFile(reading.handle, bytes, sizeof bytes);
  EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(got.count)), "xxxabc\r\n");
  EXPECT_EQ(platform.readFile(reading.handle, bytes, sizeof bytes).count, 0);  // the end
  platform.closeFile(reading.handle);
  EXPECT_EQ(contents(L"score.dat"), "xxxabc\r\n");
}

TEST_F(Win32Files, TheCodePage932PageNameIsItsUtf16NameOnDisk) {
  Opened page = platform.openFile(name(kPageName), FileAccess::readWrite, OpenMode::createNew);
  ASSERT_EQ(page.failure, Failure::none);
  EXPECT_EQ(platform.writeFile(page.handle, " <html>\r\n", 9).count, 9);
  platform.closeFile(page.handle);
  EXPECT_EQ(contents(kPageWide), " <html>\r\n");
  EXPECT_EQ(entries(), 1u);
}

// A save as the file channel makes it: the old file stays open while the new
// one is written beside it and renamed over it, and is closed after.
TEST_F(Win32Files, AReplacementTakesTheTargetsPlaceWholeWhileTheTargetIsOpen) {
  put(kPageWide, std::string(2000, 'o'));
  const std::string target = name(kPageName);
  Opened old = platform.openFile(target, FileAccess::readWrite, OpenMode::openExisting);
  ASSERT_EQ(old.failure, Failure::none);
  std::optional<FileIdentity> before = platform.fileIdentity(target);

  Replacement replacement;
  ASSERT_EQ(platform.beginReplacement(target, replacement), Failure::none);
  EXPECT_EQ(entries(), 2u);  // the new file sits beside the target
  EXPECT_EQ(platform.writeFile(replacement.handle, "new\r\n", 5).count, 5);
  EXPECT_EQ(contents(kPageWide), std::string(2000, 'o'));  // untouched until the commit
  ASSERT_EQ(platform.commitReplacement(replacement), Failure::none);
  EXPECT_EQ(platform.closeFile(old.handle), Failure::none);

  EXPECT_EQ(contents(kPageWide), "new\r\n");
  EXPECT_EQ(entries(), 1u);
  EXPECT_NE(platform.fileIdentity(target), before);
}

TEST_F(Win32Files, AnAbandonedReplacementLeavesTheTargetAsItWas) {
  put(L"score.dat", "          13\r\n");
  Replacement replacement;
  ASSERT_EQ(platform.beginReplacement(name("score.dat"), replacement), Failure::none);
  platform.writeFile(replacement.handle, "          99\r\n", 14);
  platform.abandonReplacement(replacement);
  EXPECT_EQ(contents(L"score.dat"), "          13\r\n");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(Win32Files, AFileRemovedWhileOpenHereIsGone) {
  Opened created = platform.openFile(name("score.dat"), FileAccess::readWrite, OpenMode::createNew);
  ASSERT_EQ(created.failure, Failure::none);
  platform.removeFile(name("score.dat"));
  EXPECT_EQ(platform.closeFile(created.handle), Failure::none);
  EXPECT_FALSE(platform.fileExists(name("score.dat")));
  EXPECT_EQ(entries(), 0u);
}

}  // namespace
}  // namespace pakupaku
