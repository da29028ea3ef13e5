// The platform on Windows: the only unit that includes the Windows headers and
// sees GetLastError, which it turns into the few failure causes of the
// interface. The standard streams are read and written through their handles
// as raw bytes, never through the C runtime's text mode. File names, given in
// UTF-8, reach the file system as UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/console_text.h"
#include "platform/platform.h"
#include "platform/replacement_table.h"

namespace pakupaku {

// The failure class of a Windows error code, as GetLastError gives it.
Failure failureFromWindowsError(std::uint32_t error);

// Converts a name in UTF-8 into UTF-16 in `out`, with a closing zero; `room`
// counts wide characters. False when the name holds a zero byte, is not UTF-8
// or does not fit.
bool wideFileName(std::string_view name, wchar_t* out, std::size_t room);

struct Win32Calls;

class Win32Platform final : public Platform {
 public:
  // Wide characters a path may take, its closing zero included.
  static constexpr std::size_t kPathRoom = 512;

  // Makes its file and pipe calls through `calls`, which must outlive it; by
  // default, the real ones.
  Win32Platform();
  explicit Win32Platform(const Win32Calls& calls);

  Transfer readStandardInput(char* into, std::int32_t capacity) override;
  // To a console whose output code page is not 932 the text goes out
  // converted to UTF-16; to a console with code page 932, a file or a pipe,
  // the bytes go out unchanged.
  Transfer writeStandard(StandardStream stream, const char* bytes, std::int32_t count) override;
  bool isTerminal(StandardStream stream) override;
  bool isCharacterDevice(StandardStream stream) override;

  bool fileExists(std::string_view name) override;
  std::optional<FileIdentity> fileIdentity(std::string_view name) override;
  Opened openFile(std::string_view name, FileAccess access, OpenMode mode) override;
  Transfer readFile(FileHandle file, char* into, std::int32_t count) override;
  Transfer writeFile(FileHandle file, const char* bytes, std::int32_t count) override;
  Failure truncateFile(FileHandle file, std::int64_t length) override;
  Failure closeFile(FileHandle file) override;
  bool isRegularFile(std::string_view name) override;
  Failure beginReplacement(std::string_view target, Replacement& replacement) override;
  // Windows refuses to rename over a file that is open, so the commit first
  // closes this platform's own handles on the target; a later closeFile of
  // such a handle only forgets it.
  Failure commitReplacement(Replacement& replacement) override;
  void abandonReplacement(Replacement& replacement) override;
  // Closes this platform's own handles on the file first, as the commit does.
  void removeFile(std::string_view name) override;

  void pause(std::int32_t milliseconds) override;

 protected:
  void endProcess(int status) override;

 private:
  // How the bytes of standard output or standard error go out, decided at
  // the stream's first write and kept for the run.
  struct StreamText {
    bool decided = false;
    bool convert = false;  // a console that does not take code page 932
    ConsoleText text;
  };

  // A file this platform opened, with the access and identity it had at the
  // open.
  struct OpenFile {
    std::int64_t handle;
    FileAccess access;
    std::optional<FileIdentity> identity;
    bool released = false;  // closed already, to let a commit or removal through
  };
  // Whether the file was opened with write access. Writing to or cutting a
  // file opened for reading only is refused access, whatever error the system
  // gives for it.
  bool openForWriting(FileHandle file) const;
  // Closes the open files of that identity and marks them released.
  void releaseFilesOf(const FileIdentity& identity);

  // Where the new file of a replacement lies and the file it replaces.
  struct ReplacementPaths {
    wchar_t temporary[kPathRoom];
    wchar_t target[kPathRoom];
  };
  using Replacements = ReplacementTable<ReplacementPaths>;

  const Win32Calls& calls_;
  StreamText outputText_;
  StreamText errorText_;
  std::vector<OpenFile> openFiles_;
  Replacements replacements_;
};

}  // namespace pakupaku
