/*
 * Implements the platform interface over Win32: standard streams and files are reached through
 * HANDLEs, and each Windows error is folded by failureFromWindowsError into the interface's few
 * Failure classes. File names arrive as UTF-8 and pass through WideName, a fixed buffer of
 * kPathRoom wide characters, before any system call. File and pipe calls go through the Win32Calls
 * given at construction, while console and attribute queries call Windows directly. Each file
 * opened by openFile is recorded with its access and its volume-and-index identity. That record
 * lets writes on read-only opens be refused, and lets a replacement commit or a removal first
 * close this platform's own handles on the target. A replacement writes a new file beside the
 * target's resolved path and renames it over the target at commit.
 */
#include "platform/win32_platform.h"

#include <windows.h>

#include <cwchar>

#include "platform/system_platform.h"
#include "platform/win32_calls.h"

namespace pakupaku {
namespace {

// Wide characters a path may take, its closing zero included.
constexpr std::size_t kPathRoom = Win32Platform::kPathRoom;

// Maps the interface's stream onto the number GetStdHandle takes.
DWORD handleNumberOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::input:
      return STD_INPUT_HANDLE;
    case StandardStream::output:
      return STD_OUTPUT_HANDLE;
    case StandardStream::error:
      return STD_ERROR_HANDLE;
  }
  // A value outside the three enumerators falls through the switch and is treated as standard
  // error.
  return STD_ERROR_HANDLE;
}

// The handle is asked for afresh on every call, so a handle swapped in with SetStdHandle, as the
// contract test does, is seen at once.
HANDLE standardHandle(StandardStream stream) { return ::GetStdHandle(handleNumberOf(stream)); }

// A FileHandle carries the HANDLE's pointer bits widened to 64 bits through intptr_t; handleOf
// undoes fileHandleOf exactly, which is what lets OpenFile::handle be compared with a caller's
// FileHandle.
HANDLE handleOf(FileHandle file) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file.value));
}

FileHandle fileHandleOf(HANDLE handle) {
  return FileHandle{static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(handle))};
}

// Must run straight after the failing call, before any other call can overwrite the thread's last
// error.
Failure lastFailure() { return failureFromWindowsError(::GetLastError()); }

// A name as the system wants it: UTF-16, ended by a zero. Names that are not
// UTF-8, hold a zero byte or do not fit are refused.
class WideName {
 public:
  // wide_ is declared before valid_, so its zeroing happens before the conversion writes into it;
  // reordering the two members would wipe the converted name.
  explicit WideName(std::string_view name) : valid_(wideFileName(name, wide_, kPathRoom)) {}
  bool valid() const { return valid_; }
  const wchar_t* c_str() const { return wide_; }

 private:
  wchar_t wide_[kPathRoom] = {};
  bool valid_;
};

// Volume serial and 64-bit file index name a file apart from any path, so two names or hard links
// of one file compare equal; index high 0x1 and low 0x2 give 0x100000002.
std::optional<FileIdentity> identityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Opens a file or directory without read or write access, to learn about it;
// others may go on reading, writing and deleting it meanwhile.
HANDLE openToLookAt(const Win32Calls& calls, const wchar_t* name) {
  // Access 0 asks for attributes only, and FILE_FLAG_BACKUP_SEMANTICS lets a directory open as
  // well as a file.
  return calls.createFile(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The handle is closed whether or not the identity could be read, so nothing stays open on the
// name.
std::optional<FileIdentity> identityOfName(const Win32Calls& calls, const wchar_t* name) {
  HANDLE handle = openToLookAt(calls, name);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileIdentity> identity = identityOf(handle);
  calls.closeHandle(handle);
  return identity;
}

// Gives the bytes read, 0 at the end of a file or pipe, or -1 with the failure.
Transfer readHandle(const Win32Calls& calls, HANDLE handle, char* into, std::int32_t count) {
  DWORD got = 0;
  if (calls.readFile(handle, into, static_cast<DWORD>(count), &got, nullptr)) {
    return {static_cast<std::int32_t>(got), Failure::none};
  }
  // A pipe whose writer has closed its end has come to its end.
  if (::GetLastError() == ERROR_BROKEN_PIPE) return {0, Failure::none};
  return {-1, lastFailure()};
}

Transfer writeHandle(const Win32Calls& calls, HANDLE handle, const char* bytes,
                     std::int32_t count) {
  // Loops because WriteFile may take fewer bytes than asked; on a failure the bytes already
  // written are still reported in the count.
  std::int32_t done = 0;
  while (done < count) {
    DWORD put = 0;
    if (!calls.writeFile(handle, bytes + done, static_cast<DWORD>(count - done), &put, nullptr)) {
      return {done, lastFailure()};
    }
    // A write that moves nothing without an error would loop for ever.
    if (put == 0) return {done, Failure::other};
    done += static_cast<std::int32_t>(put);
  }
  return {done, Failure::none};
}

// Sends UTF-16 units to a console, resuming after each partial write; it reports only whether all
// of them went out, never a count.
Transfer writeWide(HANDLE console, const wchar_t* units, std::size_t count) {
  while (count > 0) {
    DWORD put = 0;
    if (!::WriteConsoleW(console, units, static_cast<DWORD>(count), &put, nullptr)) {
      return {0, lastFailure()};
    }
    if (put == 0) return {0, Failure::other};
    units += put;
    count -= put;
  }
  return {0, Failure::none};
}

// Writes bytes through the console converter, a piece at a time.
Transfer writeConverted(HANDLE console, ConsoleText& text, const char* bytes, std::int32_t count) {
  // A negative count is taken as nothing to write.
  std::string_view rest(bytes, static_cast<std::size_t>(count > 0 ? count : 0));
  wchar_t converted[512];
  while (!rest.empty()) {
    // The loop relies on convert shortening rest; whatever wide units it reports making are
    // written before the next call.
    std::size_t made = text.convert(rest, converted);
    if (made == 0) continue;
    Transfer put = writeWide(console, converted, made);
    if (put.failure != Failure::none) {
      // The count reports the bytes convert has consumed so far, the failed piece included: with
      // count 10 and 4 bytes left, 6.
      return {count - static_cast<std::int32_t>(rest.size()), put.failure};
    }
  }
  return {count, Failure::none};
}

// The real calls, for every platform not given others.
const Win32Calls kRealCalls;

}  // namespace

// Several Windows codes share one class: a sharing or lock violation is reported as accessDenied,
// and any code not listed becomes other.
Failure failureFromWindowsError(std::uint32_t error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Failure::exists;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_FILENAME_EXCED_RANGE:
      return Failure::notFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return Failure::accessDenied;
    case ERROR_TOO_MANY_OPEN_FILES:
      return Failure::tooManyFiles;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Failure::deviceFull;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return Failure::invalid;
    default:
      return Failure::other;
  }
}

// room counts the closing zero, so at most room - 1 units are converted, and a name needing more
// fails the conversion rather than being cut. An empty name is handled apart, since the converter
// fails on a length of 0.
bool wideFileName(std::string_view name, wchar_t* out, std::size_t room) {
  // A zero byte would end the wide name early, so that a different file than the one named would
  // be reached.
  if (room == 0 || name.find('\0') != std::string_view::npos) return false;
  if (name.empty()) {
    out[0] = L'\0';
    return true;
  }
  int made = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                   static_cast<int>(name.size()), out, static_cast<int>(room - 1));
  if (made <= 0) return false;
  out[made] = L'\0';
  return true;
}

Win32Platform::Win32Platform() : Win32Platform(kRealCalls) {}

Win32Platform::Win32Platform(const Win32Calls& calls) : calls_(calls) {}

Transfer Win32Platform::readStandardInput(char* into, std::int32_t capacity) {
  return readHandle(calls_, standardHandle(StandardStream::input), into, capacity);
}

Transfer Win32Platform::writeStandard(StandardStream stream, const char* bytes,
                                      std::int32_t count) {
  // Output and error each keep their own decision and converter state; any stream but error, input
  // included, uses the output one.
  StreamText& text = stream == StandardStream::error ? errorText_ : outputText_;
  HANDLE handle = standardHandle(stream);
  if (!text.decided) {
    // A file or a pipe costs one test here and nothing more.
    text.decided = true;
    // GetConsoleMode succeeds only on console handles, so conversion is chosen only for a console
    // whose output code page differs from kCodePage.
    text.convert = isTerminal(stream) && ::GetConsoleOutputCP() != kCodePage;
  }
  if (text.convert) return writeConverted(handle, text.text, bytes, count);
  return writeHandle(calls_, handle, bytes, count);
}

// A redirected file or pipe fails GetConsoleMode, so this is true only for a console handle.
bool Win32Platform::isTerminal(StandardStream stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(standardHandle(stream), &mode) != 0;
}

// Unlike isTerminal, this also holds for the NUL device, which is a character device with no
// console mode.
bool Win32Platform::isCharacterDevice(StandardStream stream) {
  return ::GetFileType(standardHandle(stream)) == FILE_TYPE_CHAR;
}

bool Win32Platform::fileExists(std::string_view name) {
  WideName path(name);
  // A name that cannot be converted counts as absent; a directory counts as existing.
  return path.valid() && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<FileIdentity> Win32Platform::fileIdentity(std::string_view name) {
  WideName path(name);
  if (!path.valid()) return std::nullopt;
  return identityOfName(calls_, path.c_str());
}

Opened Win32Platform::openFile(std::string_view name, FileAccess access, OpenMode mode) {
  WideName path(name);
  // A name that cannot be converted fails as invalid before any system call.
  if (!path.valid()) return {{}, Failure::invalid};
  DWORD wanted = 0;
  switch (access) {
    case FileAccess::readWrite:
      wanted = GENERIC_READ | GENERIC_WRITE;
      break;
    case FileAccess::readOnly:
      wanted = GENERIC_READ;
      break;
    case FileAccess::writeOnly:
      wanted = GENERIC_WRITE;
      break;
  }
  // A directory does not open without backup semantics: it is refused access.
  HANDLE handle = calls_.createFile(
      path.c_str(), wanted, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      mode == OpenMode::createNew ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // This open shares reading and writing but not deleting, so a rename over the file or its
  // deletion fails while the handle stays open.
  if (handle == INVALID_HANDLE_VALUE) return {{}, lastFailure()};
  // The recorded access lets writeFile and truncateFile refuse read-only opens, and the identity
  // lets releaseFilesOf find this handle. An empty identity never equals a real one, so such an
  // entry is never released.
  openFiles_.push_back({fileHandleOf(handle).value, access, identityOf(handle)});
  return {fileHandleOf(handle), Failure::none};
}

// Reading is not checked against openFiles_; the handle goes straight to the system.
Transfer Win32Platform::readFile(FileHandle file, char* into, std::int32_t count) {
  return readHandle(calls_, handleOf(file), into, count);
}

Transfer Win32Platform::writeFile(FileHandle file, const char* bytes, std::int32_t count) {
  if (!openForWriting(file)) return {0, Failure::accessDenied};
  return writeHandle(calls_, handleOf(file), bytes, count);
}

// Sets the file's end at length by moving the file pointer there and marking that point as the
// end, which cuts or extends the file; the pointer stays at length afterwards.
Failure Win32Platform::truncateFile(FileHandle file, std::int64_t length) {
  if (!openForWriting(file)) return Failure::accessDenied;
  LARGE_INTEGER position;
  position.QuadPart = length;
  if (!calls_.setFilePointer(handleOf(file), position, nullptr, FILE_BEGIN)) return lastFailure();
  if (!calls_.setEndOfFile(handleOf(file))) return lastFailure();
  return Failure::none;
}

// A handle already closed by releaseFilesOf is only dropped from openFiles_, never closed twice. A
// handle absent from the list, such as one from beginReplacement, is closed directly.
Failure Win32Platform::closeFile(FileHandle file) {
  for (auto open = openFiles_.begin(); open != openFiles_.end(); ++open) {
    if (open->handle == file.value) {
      bool released = open->released;
      // erase invalidates the iterator, so the loop is left at once.
      openFiles_.erase(open);
      if (released) return Failure::none;
      break;
    }
  }
  return calls_.closeHandle(handleOf(file)) ? Failure::none : lastFailure();
}

// Directories and devices are excluded, so only an existing file with neither attribute counts.
bool Win32Platform::isRegularFile(std::string_view name) {
  WideName path(name);
  if (!path.valid()) return false;
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

Failure Win32Platform::beginReplacement(std::string_view target, Replacement& replacement) {
  WideName path(target);
  if (!path.valid()) return Failure::invalid;
  // The entry's two path buffers are filled here and read again at commit or abandon; with no
  // entry free the call fails as tooManyFiles.
  Replacements::Entry* entry = replacements_.vacant();
  if (entry == nullptr) return Failure::tooManyFiles;
  // The file a symbolic link leads to is the one replaced; the link stays.
  wchar_t(&resolved)[kPathRoom] = entry->paths.target;
  HANDLE existing = openToLookAt(calls_, path.c_str());
  if (existing == INVALID_HANDLE_VALUE) return lastFailure();
  // A return of 0 is a failure, and one of kPathRoom or more is the room it would need, so either
  // means resolved holds no usable name.
  DWORD length = ::GetFinalPathNameByHandleW(existing, resolved, kPathRoom, FILE_NAME_NORMALIZED);
  calls_.closeHandle(existing);
  if (length == 0 || length >= kPathRoom) {
    // Where the system cannot say, the name as given stands for the file.
    length = ::GetFullPathNameW(path.c_str(), kPathRoom, resolved, nullptr);
    if (length == 0) return lastFailure();
    if (length >= kPathRoom) return Failure::notFound;
  }
  // The last backslash splits directory from name: for C:\data\log.txt, directoryLength is 7 and
  // slash + 1 is log.txt.
  const wchar_t* slash = std::wcsrchr(resolved, L'\\');
  if (slash == nullptr) return Failure::invalid;
  std::size_t directoryLength = static_cast<std::size_t>(slash - resolved);

  // "<directory>\.<name>.<process>-<try>", beside the target.
  wchar_t(&temporary)[kPathRoom] = entry->paths.temporary;
  // The process id in hex and the attempt number keep the names of concurrent processes and
  // retries apart: process 0x1a4 on its third try at C:\data\log.txt makes C:\data\.log.txt.1a4-2.
  for (unsigned attempt = 0;; ++attempt) {
    int made = std::swprintf(temporary, kPathRoom, L"%.*ls\\.%ls.%lx-%x",
                             static_cast<int>(directoryLength), resolved, slash + 1,
                             ::GetCurrentProcessId(), attempt);
    // swprintf fails with a negative result when the name does not fit kPathRoom; that is reported
    // as notFound.
    if (made < 0) return Failure::notFound;
    // Shared for deleting too, so that the commit can rename it while open.
    HANDLE handle = calls_.createFile(temporary, GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      entry->handle = fileHandleOf(handle);
      replacement.handle = entry->handle;
      return Failure::none;
    }
    Failure failure = lastFailure();
    // Only a name already taken is retried, at most 100 tries (attempts 0 through 99); any other
    // failure ends the call at once.
    if (failure != Failure::exists || attempt == 99) return failure;
  }
}

// The new contents are flushed before the write-through rename, so the target name is not moved
// onto data still held in the cache.
Failure Win32Platform::commitReplacement(Replacement& replacement) {
  Replacements::Entry* entry = replacements_.find(replacement.handle);
  if (entry == nullptr) return Failure::invalid;
  HANDLE handle = handleOf(replacement.handle);
  if (!calls_.flushFileBuffers(handle)) return lastFailure();
  const wchar_t* temporary = entry->paths.temporary;
  const wchar_t* target = entry->paths.target;
  // The identity is read by name just before the rename, so each of this platform's handles on
  // that file, under any of its hard-link names, is closed.
  if (std::optional<FileIdentity> identity = identityOfName(calls_, target))
    releaseFilesOf(*identity);
  // On a failed rename the temporary handle and table entry stay for abandonReplacement, while the
  // handles released on the target stay closed.
  if (!calls_.moveFile(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return lastFailure();
  }
  calls_.closeHandle(handle);
  replacements_.release(*entry);
  return Failure::none;
}

// The handle is closed even when the table has no entry for it. The new file is then deleted and
// the entry freed, and the target is never touched.
void Win32Platform::abandonReplacement(Replacement& replacement) {
  calls_.closeHandle(handleOf(replacement.handle));
  if (Replacements::Entry* entry = replacements_.find(replacement.handle)) {
    calls_.deleteFile(entry->paths.temporary);
    replacements_.release(*entry);
  }
}

// A name that cannot be converted, or a delete that fails, returns without any report.
void Win32Platform::removeFile(std::string_view name) {
  WideName path(name);
  if (!path.valid()) return;
  if (std::optional<FileIdentity> identity = identityOfName(calls_, path.c_str())) {
    releaseFilesOf(*identity);
  }
  calls_.deleteFile(path.c_str());
}

bool Win32Platform::openForWriting(FileHandle file) const {
  for (const OpenFile& open : openFiles_) {
    if (open.handle == file.value) return open.access != FileAccess::readOnly;
  }
  return true;  // a handle opened elsewhere, such as a new file beside a target
}

// Entries stay in openFiles_ after release, so a later closeFile finds them marked and skips the
// second close.
void Win32Platform::releaseFilesOf(const FileIdentity& identity) {
  for (OpenFile& open : openFiles_) {
    if (!open.released && open.identity == identity) {
      calls_.closeHandle(handleOf(FileHandle{open.handle}));
      open.released = true;
    }
  }
}

// A negative wait becomes Sleep(0), which only gives up the rest of the time slice.
void Win32Platform::pause(std::int32_t milliseconds) {
  ::Sleep(static_cast<DWORD>(milliseconds > 0 ? milliseconds : 0));
}

// A negative status reaches Windows as its unsigned value: -1 becomes 4294967295.
void Win32Platform::endProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

// A console converts through the system's own code page 932.
Platform& systemPlatform(ScreenCharacters) {
  // One platform per process, built on first use; the ScreenCharacters argument is not consulted.
  static Win32Platform platform;
  return platform;
}

}  // namespace pakupaku
