// The one door to the operating system: raw reads and writes of the standard
// streams, terminal and character-device tests, file operations, the pause and
// process exit. Each system has its own implementation (POSIX, Win32, and the
// web page's, whose files are POSIX ones on the browser's storage), and the
// build compiles the one of the system it targets; tests hand in a fake that
// keeps streams and files in memory and can be told to fail.
//
// The interface speaks of bytes, opaque handles and a few failure causes, never
// of system types or error numbers, so that every system's implementation
// offers the same thing and the layers above never name a system.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace pakupaku {

// Why a system call failed, in the classes the game tells apart.
enum class Failure : std::uint8_t {
  none,
  exists,        // the file appeared between the existence test and the create
  notFound,      // the file or a directory on its path is missing, or the name is too long
  accessDenied,  // no permission, a directory, a sharing or lock violation, write protection
  tooManyFiles,  // the process has too many files open
  deviceFull,    // no space left on the device
  invalid,       // a name or an argument the system refuses
  other,         // anything the system does not class as one of the above
};

enum class StandardStream : std::uint8_t { input, output, error };

enum class FileAccess : std::uint8_t { readWrite, readOnly, writeOnly };

// Whether an open must create the file (and fail if it exists) or must find it.
enum class OpenMode : std::uint8_t { createNew, openExisting };

// An open file. Only the platform that issued it knows what the value means.
struct FileHandle {
  std::int64_t value = -1;
};

// What makes two names the same file: the volume and the file's index on it.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The outcome of a read or write: the bytes moved, and when fewer moved than
// were asked for (or a read failed), why.
struct Transfer {
  std::int32_t count = 0;
  Failure failure = Failure::none;
};

struct Opened {
  FileHandle handle;
  Failure failure = Failure::none;
};

// A new file that replaces a target whole once it is committed, so that the
// target holds either its old bytes or all of the new ones. The new bytes are
// written through its handle; which file it replaces and where the new file
// lies, the platform that began it keeps to itself.
struct Replacement {
  FileHandle handle;
};

// How many replacements a platform keeps under way at once; beginning one
// more is refused as too many files.
inline constexpr int kMaxReplacements = 8;

class Platform {
 public:
  virtual ~Platform() = default;

  // One read of at most `capacity` bytes from standard input, untranslated.
  // A count of 0 with no failure is the end of input.
  virtual Transfer readStandardInput(char* into, std::int32_t capacity) = 0;
  // Writes all `count` bytes to standard output or standard error, untranslated,
  // going on after short counts and interruptions; a shortfall says why.
  virtual Transfer writeStandard(StandardStream stream, const char* bytes, std::int32_t count) = 0;
  virtual bool isTerminal(StandardStream stream) = 0;
  virtual bool isCharacterDevice(StandardStream stream) = 0;

  // Files are named in UTF-8, the form the layers above prepare their names
  // in. Each platform presents a name to its file system the way that system
  // names files: unchanged where names are bytes, converted where they are
  // UTF-16. The same bytes always reach the same file.
  virtual bool fileExists(std::string_view name) = 0;
  virtual std::optional<FileIdentity> fileIdentity(std::string_view name) = 0;
  virtual Opened openFile(std::string_view name, FileAccess access, OpenMode mode) = 0;
  // One read of at most `count` bytes from the file's current position. A
  // read through a handle opened for writing only, and a write or cut through
  // one opened for reading only, are refused access.
  virtual Transfer readFile(FileHandle file, char* into, std::int32_t count) = 0;
  // Writes `count` bytes at the file's current position.
  virtual Transfer writeFile(FileHandle file, const char* bytes, std::int32_t count) = 0;
  // Cuts the file to `length` bytes and moves its position there.
  virtual Failure truncateFile(FileHandle file, std::int64_t length) = 0;
  virtual Failure closeFile(FileHandle file) = 0;

  // Whether the name is an ordinary file (following symbolic links), as
  // opposed to a device, a pipe or a directory.
  virtual bool isRegularFile(std::string_view name) = 0;
  // Creates a new, empty file beside the file `target` names (beside the file
  // a symbolic link leads to), to be written through `replacement.handle`.
  // The target must be there: a missing one is not found.
  virtual Failure beginReplacement(std::string_view target, Replacement& replacement) = 0;
  // Flushes the new file to stable storage, gives it the target's permission
  // bits and renames it over the target; then closes it. On failure the new
  // file stays open and in place, and the commit may be tried again.
  virtual Failure commitReplacement(Replacement& replacement) = 0;
  // Closes the new file and removes it; the target is left as it was.
  virtual void abandonReplacement(Replacement& replacement) = 0;
  // Removes a file; failures are of no interest to the caller.
  virtual void removeFile(std::string_view name) = 0;

  // Waits about that long; nothing is read or written meanwhile.
  virtual void pause(std::int32_t milliseconds) = 0;
  // Ends the process with that status. Does not return.
  [[noreturn]] void exitProcess(int status) {
    endProcess(status);
    std::abort();  // endProcess never comes back; this tells the compiler so
  }

 protected:
  virtual void endProcess(int status) = 0;
};

}  // namespace pakupaku
