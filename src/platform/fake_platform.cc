/*
 * Keeps standard input, output and error as strings and every file or directory as an entry in the
 * `files` map keyed by its full name, and answers each Platform call from them. An open handle
 * maps a number to a file's name, its access and a position of its own, so reads, writes and cuts
 * through one handle share that position, while all handles to one name share its bytes. A
 * replacement is an ordinary map entry named after its target, plus a record linking the two that
 * commit and abandon consume. The public fault switches are tested as each call starts, except
 * `shortWrite`, which is applied during the write.
 */
#include "platform/fake_platform.h"

#include <algorithm>

namespace pakupaku {

// Takes up to the read limit from where the last read stopped. With `terminalInput`, the take also
// stops just after the next newline, so "ab\ncd" with room for 10 gives "ab\n" and then "cd". Once
// everything has been read, the take is 0. Callers read that as the end of input, and every later
// read also gives 0.
Transfer FakePlatform::readStandardInput(char* into, std::int32_t capacity) {
  if (readError != Failure::none) return {-1, readError};
  std::size_t left = input.size() - inputPosition_;
  std::size_t take = std::min(left, static_cast<std::size_t>(readLimit(capacity)));
  if (terminalInput) {
    std::size_t lineEnd = input.find('\n', inputPosition_);
    // `lineEnd + 1 - inputPosition_` counts the newline itself, so each line is delivered with its
    // end.
    if (lineEnd != std::string::npos) take = std::min(take, lineEnd + 1 - inputPosition_);
  }
  input.copy(into, take, inputPosition_);
  inputPosition_ += take;
  return {static_cast<std::int32_t>(take), Failure::none};
}

// Standard error takes every byte whatever `outputError` says, so a test still sees error text
// when standard output is set to fail. A failing output moves nothing and reports the switch's
// cause.
Transfer FakePlatform::writeStandard(StandardStream stream, const char* bytes, std::int32_t count) {
  if (stream == StandardStream::error) {
    error.append(bytes, static_cast<std::size_t>(count));
    return {count, Failure::none};
  }
  if (outputError != Failure::none) return {0, outputError};
  output.append(bytes, static_cast<std::size_t>(count));
  return {count, Failure::none};
}

bool FakePlatform::isTerminal(StandardStream stream) {
  return stream == StandardStream::input ? terminalInput : terminalOutput;
}

bool FakePlatform::isCharacterDevice(StandardStream stream) {
  return stream == StandardStream::input ? consoleInputDevice : consoleOutputDevice;
}

// With `shortRead` at 5, a request for 132 bytes gets 5 and a request for 3 gets 3.
std::int32_t FakePlatform::readLimit(std::int32_t count) const {
  return shortRead ? std::min(*shortRead, count) : count;
}

// Only the part after the last slash is the new name. "a/b/c" looks up "a/b" as one map key, so a
// nested directory exists only as a key written out whole. A missing key or an ordinary file there
// is not found; a directory marked readOnly is access denied.
Failure FakePlatform::refusedInDirectory(const std::string& name) const {
  std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return Failure::none;  // the working directory takes anything
  auto directory = files.find(name.substr(0, slash));
  if (directory == files.end() || !directory->second.directory) return Failure::notFound;
  return directory->second.readOnly ? Failure::accessDenied : Failure::none;
}

bool FakePlatform::fileExists(std::string_view name) { return files.count(std::string(name)) != 0; }

// Every fake file sits on volume 1, so two names differ in identity exactly when their entries'
// indexes differ.
std::optional<FileIdentity> FakePlatform::fileIdentity(std::string_view name) {
  auto found = files.find(std::string(name));
  if (found == files.end()) return std::nullopt;
  return FileIdentity{1, found->second.index};
}

// Checks run in a fixed order, and a request that breaks several rules gets the first failure.
// Every request first checks for an empty name and then the open-file limit. createNew then checks
// for an existing name, the directory's refusal, and `accessDenied`. openExisting then checks for
// a missing name, a directory, a write to a read-only file or while `accessDenied` is on, and a
// read from a write-only file.
Opened FakePlatform::openFile(std::string_view name, FileAccess access, OpenMode mode) {
  if (name.empty()) return {{}, Failure::invalid};
  if (openCount() >= openFileLimit) return {{}, Failure::tooManyFiles};
  std::string key(name);
  auto found = files.find(key);
  bool writes = access != FileAccess::readOnly;
  if (mode == OpenMode::createNew) {
    if (found != files.end()) return {{}, Failure::exists};
    if (Failure refused = refusedInDirectory(key); refused != Failure::none) return {{}, refused};
    if (accessDenied) return {{}, Failure::accessDenied};
    // `files[key]` inserts an empty FakeFile; only its index is set, from a counter that only
    // grows.
    files[key].index = nextIndex_++;
  } else {
    if (found == files.end()) return {{}, Failure::notFound};
    if (found->second.directory) return {{}, Failure::accessDenied};
    if (writes && (found->second.readOnly || accessDenied)) return {{}, Failure::accessDenied};
    bool reads = access != FileAccess::writeOnly;
    if (reads && found->second.writeOnly) return {{}, Failure::accessDenied};
  }
  // Handles start at 3 and only grow, so no value is issued twice, even after a close.
  std::int64_t handle = nextHandle_++;
  handles_[handle] = OpenFile{key, access, 0};
  return {FileHandle{handle}, Failure::none};
}

// Reading at or past the end takes nothing and returns 0 with no failure, which is how the end
// shows.
Transfer FakePlatform::readFile(FileHandle file, char* into, std::int32_t count) {
  if (readError != Failure::none) return {-1, readError};
  // `at` throws std::out_of_range for a handle that was never issued or is already closed.
  OpenFile& open = handles_.at(file.value);
  if (open.access == FileAccess::writeOnly) return {-1, Failure::accessDenied};
  const std::string& bytes = files.at(open.name).bytes;
  std::size_t take = 0;
  // The guard keeps the subtraction from wrapping when the position lies past the end, for example
  // after another handle cut the file shorter.
  if (open.position < bytes.size()) {
    take = std::min(bytes.size() - open.position, static_cast<std::size_t>(readLimit(count)));
  }
  bytes.copy(into, take, open.position);
  open.position += take;
  return {static_cast<std::int32_t>(take), Failure::none};
}

// A write past the end first fills the gap with zero bytes. The new bytes then overwrite what lies
// at the position and extend the file where they run over. For example, "xxx" written at position
// 5 with "ab" becomes "xxx\0\0ab", and "xxxxx" written at position 1 with "ab" becomes "xabxx".
Transfer FakePlatform::writeFile(FileHandle file, const char* bytes, std::int32_t count) {
  if (noSpace) return {0, Failure::deviceFull};
  OpenFile& open = handles_.at(file.value);
  if (open.access == FileAccess::readOnly) return {0, Failure::accessDenied};
  std::int32_t put = shortWrite ? std::min(*shortWrite, count) : count;
  std::string& data = files.at(open.name).bytes;
  if (data.size() < open.position) data.resize(open.position, '\0');
  data.replace(open.position, std::min(data.size() - open.position, std::size_t(put)), bytes,
               static_cast<std::size_t>(put));
  open.position += static_cast<std::size_t>(put);
  // With `shortWrite` at 2, a 5-byte write moves 2 and reports `other`, the shortfall's cause.
  return {put, put < count ? Failure::other : Failure::none};
}

// `resize` either cuts the bytes or pads them with zeros. The position moves to the new end so
// that the next write appends; other handles keep their positions.
Failure FakePlatform::truncateFile(FileHandle file, std::int64_t length) {
  OpenFile& open = handles_.at(file.value);
  if (open.access == FileAccess::readOnly) return Failure::accessDenied;
  files.at(open.name).bytes.resize(static_cast<std::size_t>(length), '\0');
  open.position = static_cast<std::size_t>(length);
  return Failure::none;
}

// Closing only forgets the handle, so an unknown, already closed or removed file's handle still
// closes with no failure.
Failure FakePlatform::closeFile(FileHandle file) {
  handles_.erase(file.value);
  return Failure::none;
}

bool FakePlatform::isRegularFile(std::string_view name) {
  auto found = files.find(std::string(name));
  return found != files.end() && !found->second.directory && !found->second.device;
}

// Refusals come in order: a missing target, the directory's refusal, `accessDenied`, the open-file
// limit, then kMaxReplacements already under way. The new file is named after the target plus
// ".new" and the index it is about to take, so with `nextIndex_` at 4, "score.dat" gets
// "score.dat.new4". It shares the target's directory prefix, opens read-write at 0 and counts as
// an open handle.
Failure FakePlatform::beginReplacement(std::string_view target, Replacement& replacement) {
  std::string name(target);
  if (files.count(name) == 0) return Failure::notFound;
  if (Failure refused = refusedInDirectory(name); refused != Failure::none) return refused;
  if (accessDenied) return Failure::accessDenied;
  if (openCount() >= openFileLimit) return Failure::tooManyFiles;
  if (replacements_.size() >= static_cast<std::size_t>(kMaxReplacements)) {
    return Failure::tooManyFiles;
  }
  std::string temporary = std::string(target) + ".new" + std::to_string(nextIndex_);
  files[temporary].index = nextIndex_++;
  std::int64_t handle = nextHandle_++;
  handles_[handle] = OpenFile{temporary, FileAccess::readWrite, 0};
  replacements_[handle] = {temporary, name};
  replacement.handle = FileHandle{handle};
  return Failure::none;
}

// `noSpace` fails before anything moves, so the new file, its handle and its record stay for
// another try.
Failure FakePlatform::commitReplacement(Replacement& replacement) {
  if (noSpace) return Failure::deviceFull;
  auto paths = replacements_.find(replacement.handle.value);
  if (paths == replacements_.end()) return Failure::invalid;
  auto temporary = files.find(paths->second.temporary);
  if (temporary == files.end()) return Failure::notFound;
  // A file does not take the place of a directory.
  auto existing = files.find(paths->second.target);
  if (existing != files.end() && existing->second.directory) return Failure::accessDenied;
  // `operator[]` makes the target if it was removed meanwhile. The target takes the new file's
  // bytes and index, so its identity changes, while flags such as readOnly stay as they were.
  FakeFile& target = files[paths->second.target];
  target.bytes = temporary->second.bytes;
  target.index = temporary->second.index;
  files.erase(temporary);
  handles_.erase(replacement.handle.value);
  replacements_.erase(paths);
  return Failure::none;
}

// The handle is dropped before the record is looked up, so even a handle with no record stops
// counting as open.
void FakePlatform::abandonReplacement(Replacement& replacement) {
  handles_.erase(replacement.handle.value);
  auto paths = replacements_.find(replacement.handle.value);
  if (paths == replacements_.end()) return;
  files.erase(paths->second.temporary);
  replacements_.erase(paths);
}

// Handles still naming the file stay open, and closing them succeeds.
void FakePlatform::removeFile(std::string_view name) { files.erase(std::string(name)); }

// No time passes; the total asked for is summed for tests to check.
void FakePlatform::pause(std::int32_t milliseconds) { pausedMilliseconds += milliseconds; }

// Because this throws, Platform::exitProcess never reaches its abort.
void FakePlatform::endProcess(int status) { throw ProcessExit{status}; }

}  // namespace pakupaku
