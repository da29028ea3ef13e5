#include "platform/posix_platform.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/posix_calls.h"

namespace pakupaku {
namespace {

Failure failureFromErrno(int error) {
  switch (error) {
    case EEXIST:
      return Failure::exists;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return Failure::notFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return Failure::accessDenied;
    case EMFILE:
    case ENFILE:
      return Failure::tooManyFiles;
    case ENOSPC:
    case EDQUOT:
      return Failure::deviceFull;
    case EINVAL:
    case EILSEQ:
      return Failure::invalid;
    default:
      return Failure::other;
  }
}

int descriptorOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::input:
      return STDIN_FILENO;
    case StandardStream::output:
      return STDOUT_FILENO;
    case StandardStream::error:
      return STDERR_FILENO;
  }
  return -1;
}

// A name as the system wants it, ended by a zero byte. Names on these systems
// are bytes, which the layers above give in the system's form (UTF-8), so a
// name passes as it is; one that holds a zero byte or does not fit is refused.
class PathName {
 public:
  explicit PathName(std::string_view name) {
    if (name.find('\0') != std::string_view::npos || name.size() >= sizeof(bytes_)) return;
    name.copy(bytes_, name.size());
    bytes_[name.size()] = '\0';
    valid_ = true;
  }
  bool valid() const { return valid_; }
  const char* c_str() const { return bytes_; }

 private:
  char bytes_[1024] = {};
  bool valid_ = false;
};

// The real calls, for every platform not given others.
const PosixCalls kRealCalls;

}  // namespace

int PosixCalls::openFile(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

int PosixCalls::fileStatusFlagsOf(int fd) { return ::fcntl(fd, F_GETFL); }

void PosixCalls::exitProcess(int status) { std::exit(status); }

PosixPlatform::PosixPlatform(ScreenCharacters shown) : PosixPlatform(kRealCalls, shown) {}

PosixPlatform::PosixPlatform(const PosixCalls& calls, ScreenCharacters shown)
    : calls_(calls), shown_(shown) {}

// Whether the descriptor was opened with write access. A write or cut that
// fails on a file opened for reading only is refused access, whatever errno
// the system gives for it.
bool PosixPlatform::openForWriting(int fd) {
  int flags = calls_.fileStatusFlags(fd);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// Whether the descriptor was opened with read access; a read that fails on a
// file opened for writing only is refused access likewise.
bool PosixPlatform::openForReading(int fd) {
  int flags = calls_.fileStatusFlags(fd);
  return flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
}

Transfer PosixPlatform::readDescriptor(int fd, char* into, std::int32_t count) {
  for (;;) {
    ssize_t got = calls_.read(fd, into, static_cast<size_t>(count));
    if (got >= 0) return {static_cast<std::int32_t>(got), Failure::none};
    if (errno != EINTR) return {-1, failureFromErrno(errno)};
  }
}

Transfer PosixPlatform::writeDescriptor(int fd, const char* bytes, std::int32_t count) {
  std::int32_t done = 0;
  while (done < count) {
    ssize_t put = calls_.write(fd, bytes + done, static_cast<size_t>(count - done));
    if (put > 0) {
      done += static_cast<std::int32_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      // A write that moves nothing without an error would loop for ever.
      return {done, put < 0 ? failureFromErrno(errno) : Failure::other};
    }
  }
  return {done, Failure::none};
}

// Writes bytes through a terminal converter, a piece at a time.
Transfer PosixPlatform::writeConverted(int fd, TerminalText& text, const char* bytes,
                                       std::int32_t count) {
  std::string_view rest(bytes, static_cast<std::size_t>(count > 0 ? count : 0));
  char converted[512];
  while (!rest.empty()) {
    std::size_t made = text.convert(rest, converted);
    if (made == 0) continue;
    Transfer put = writeDescriptor(fd, converted, static_cast<std::int32_t>(made));
    if (put.failure != Failure::none) {
      return {count - static_cast<std::int32_t>(rest.size()), put.failure};
    }
  }
  return {count, Failure::none};
}

Transfer PosixPlatform::readStandardInput(char* into, std::int32_t capacity) {
  return readDescriptor(STDIN_FILENO, into, capacity);
}

Transfer PosixPlatform::writeStandard(StandardStream stream, const char* bytes,
                                      std::int32_t count) {
  if (TerminalText* text = converterFor(stream)) {
    return writeConverted(descriptorOf(stream), *text, bytes, count);
  }
  return writeDescriptor(descriptorOf(stream), bytes, count);
}

TerminalText* PosixPlatform::converterFor(StandardStream stream) {
  StreamText& text = stream == StandardStream::error ? errorText_ : outputText_;
  if (!text.decided) {
    // A file or a pipe costs one test here and nothing more.
    text.decided = true;
    if (isTerminal(stream) && !shown_.empty()) {
      if (!localeTakesShiftJis_) localeTakesShiftJis_ = localeTakesShiftJis();
      if (!*localeTakesShiftJis_) text.converter.emplace(shown_);
    }
  }
  return text.converter ? &*text.converter : nullptr;
}

bool PosixPlatform::isTerminal(StandardStream stream) {
  return calls_.isatty(descriptorOf(stream)) == 1;
}

bool PosixPlatform::isCharacterDevice(StandardStream stream) {
  struct stat info;
  return calls_.fstat(descriptorOf(stream), &info) == 0 && S_ISCHR(info.st_mode);
}

bool PosixPlatform::fileExists(std::string_view name) {
  PathName path(name);
  struct stat info;
  return path.valid() && calls_.stat(path.c_str(), &info) == 0;
}

std::optional<FileIdentity> PosixPlatform::fileIdentity(std::string_view name) {
  PathName path(name);
  struct stat info;
  if (!path.valid() || calls_.stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

Opened PosixPlatform::openFile(std::string_view name, FileAccess access, OpenMode mode) {
  PathName path(name);
  if (!path.valid()) return {{}, Failure::invalid};
  int flags = O_CLOEXEC;
  switch (access) {
    case FileAccess::readWrite:
      flags |= O_RDWR;
      break;
    case FileAccess::readOnly:
      flags |= O_RDONLY;
      break;
    case FileAccess::writeOnly:
      flags |= O_WRONLY;
      break;
  }
  if (mode == OpenMode::createNew) flags |= O_CREAT | O_EXCL;
  int fd;
  do {
    fd = calls_.open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {{}, failureFromErrno(errno)};
  // A directory opens for reading here but is no file to keep a score in.
  struct stat info;
  if (calls_.fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    calls_.close(fd);
    return {{}, Failure::accessDenied};
  }
  return {FileHandle{fd}, Failure::none};
}

Transfer PosixPlatform::readFile(FileHandle file, char* into, std::int32_t count) {
  int fd = static_cast<int>(file.value);
  Transfer got = readDescriptor(fd, into, count);
  if (got.failure != Failure::none && !openForReading(fd)) got.failure = Failure::accessDenied;
  return got;
}

Transfer PosixPlatform::writeFile(FileHandle file, const char* bytes, std::int32_t count) {
  int fd = static_cast<int>(file.value);
  Transfer put = writeDescriptor(fd, bytes, count);
  if (put.failure != Failure::none && !openForWriting(fd)) put.failure = Failure::accessDenied;
  return put;
}

Failure PosixPlatform::truncateFile(FileHandle file, std::int64_t length) {
  int fd = static_cast<int>(file.value);
  if (calls_.ftruncate(fd, static_cast<off_t>(length)) != 0) {
    return openForWriting(fd) ? failureFromErrno(errno) : Failure::accessDenied;
  }
  if (calls_.lseek(fd, static_cast<off_t>(length), SEEK_SET) < 0) return failureFromErrno(errno);
  return Failure::none;
}

Failure PosixPlatform::closeFile(FileHandle file) {
  // A close interrupted by a signal has released the descriptor all the same.
  if (calls_.close(static_cast<int>(file.value)) != 0 && errno != EINTR) {
    return failureFromErrno(errno);
  }
  return Failure::none;
}

bool PosixPlatform::isRegularFile(std::string_view name) {
  PathName path(name);
  struct stat info;
  return path.valid() && calls_.stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Failure PosixPlatform::beginReplacement(std::string_view target, Replacement& replacement) {
  PathName path(target);
  if (!path.valid()) return Failure::invalid;
  Replacements::Entry* entry = replacements_.vacant();
  if (entry == nullptr) return Failure::tooManyFiles;
  ReplacementPaths& paths = entry->paths;
  // The file a symbolic link leads to is the one replaced; the link stays.
  // A target that is not there has nothing to be replaced.
  const char* real = path.c_str();
  char resolved[PATH_MAX];
  struct stat link;
  if (calls_.lstat(real, &link) != 0) return failureFromErrno(errno);
  if (S_ISLNK(link.st_mode)) {
    if (calls_.realpath(real, resolved) == nullptr) return failureFromErrno(errno);
    real = resolved;
  }
  std::size_t length = std::strlen(real);
  const char* slash = std::strrchr(real, '/');
  std::size_t nameStart = slash == nullptr ? 0 : static_cast<std::size_t>(slash - real) + 1;
  // "<directory>/.<name>.XXXXXX", hidden beside the target.
  std::size_t temporaryLength = length + 8;
  if (length >= sizeof paths.target || temporaryLength >= sizeof paths.temporary) {
    return Failure::notFound;
  }
  std::memcpy(paths.target, real, length + 1);
  std::memcpy(paths.temporary, real, nameStart);
  paths.temporary[nameStart] = '.';
  std::memcpy(paths.temporary + nameStart + 1, real + nameStart, length - nameStart);
  int fd;
  do {
    std::memcpy(paths.temporary + length + 1, ".XXXXXX", 8);
    fd = calls_.mkostemp(paths.temporary, O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failureFromErrno(errno);
  entry->handle = FileHandle{fd};
  replacement.handle = entry->handle;
  return Failure::none;
}

Failure PosixPlatform::commitReplacement(Replacement& replacement) {
  Replacements::Entry* entry = replacements_.find(replacement.handle);
  if (entry == nullptr) return Failure::invalid;
  ReplacementPaths& paths = entry->paths;
  int fd = static_cast<int>(replacement.handle.value);
  if (calls_.fsync(fd) != 0) return failureFromErrno(errno);
  struct stat target;
  if (calls_.stat(paths.target, &target) == 0) calls_.fchmod(fd, target.st_mode & 07777);
  if (calls_.rename(paths.temporary, paths.target) != 0) return failureFromErrno(errno);
  calls_.close(fd);
  // The new name itself reaches stable storage with its directory.
  char* slash = std::strrchr(paths.target, '/');
  int directory;
  if (slash == nullptr) {
    directory = calls_.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  } else {
    *slash = '\0';
    directory = calls_.open(slash == paths.target ? "/" : paths.target,
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  }
  replacements_.release(*entry);
  if (directory >= 0) {
    calls_.fsync(directory);
    calls_.close(directory);
  }
  return Failure::none;
}

void PosixPlatform::abandonReplacement(Replacement& replacement) {
  calls_.close(static_cast<int>(replacement.handle.value));
  if (Replacements::Entry* entry = replacements_.find(replacement.handle)) {
    calls_.unlink(entry->paths.temporary);
    replacements_.release(*entry);
  }
}

void PosixPlatform::removeFile(std::string_view name) {
  PathName path(name);
  if (path.valid()) calls_.unlink(path.c_str());
}

void PosixPlatform::pause(std::int32_t milliseconds) {
  struct timespec wanted = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (calls_.nanosleep(&wanted, &wanted) != 0 && errno == EINTR) {
  }
}

void PosixPlatform::endProcess(int status) { calls_.exit(status); }

}  // namespace pakupaku
