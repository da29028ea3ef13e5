#include "platform/web_platform.h"

#include <emscripten.h>

#include <string_view>

#include "platform/system_platform.h"

// The page hands each run an object `Module.page`, whose members are listed
// where the page makes it (web/run.js): the directory the stored files are
// in, the terminal's reads and writes, the pause, the end, and the storage's
// load and store.

// clang-format off
EM_ASYNC_JS(int, webReadLine, (char* into, int capacity), {
  const bytes = (await Module["page"]["read"](capacity)).subarray(0, capacity);
  HEAPU8.set(bytes, into);
  return bytes.length;
});

EM_JS(void, webWrite, (int stream, const char* bytes, int count), {
  Module["page"]["write"](stream, HEAPU8.subarray(bytes, bytes + count));
});

EM_ASYNC_JS(void, webPause, (int milliseconds), {
  await Module["page"]["pause"](milliseconds);
});

EM_JS(void, webEnded, (int status), {
  Module["page"]["ended"](status);
});

// The stored files are loaded into the page's directory of the file system in
// memory, which becomes the working directory. 1 when the storage could not
// be read. `Module.storedFiles` keeps each stored file's mode and bytes as the
// storage has them.
EM_ASYNC_JS(int, webMountStorage, (), {
  FS.mkdir(Module["page"]["directory"]);
  FS.chdir(Module["page"]["directory"]);
  Module.storedFiles = new Map();
  const files = await Module["page"]["load"]();
  if (files === null) return 1;
  for (const file of files) {
    const name = file["name"];
    if (!FS.isFile(file["mode"]) || name.includes("/")) continue;
    FS.writeFile(name, file["contents"], {canOwn: true});
    FS.chmod(name, file["mode"]);
    FS.utime(name, file["timestamp"], file["timestamp"]);
    Module.storedFiles.set(name, {mode: FS.stat(name).mode, contents: FS.readFile(name)});
  }
  return 0;
});

// Hands every change of the working directory since the storage last took
// one to the storage, in one transaction: the files whose bytes or mode differ
// from the stored ones, and the stored files that are gone. Times do not tell:
// two saves may fall in the same millisecond. 0 once the storage holds it, 1
// when it refused.
EM_ASYNC_JS(int, webSyncStorage, (), {
  const stored = Module.storedFiles;
  const unchanged = (kept, mode, contents) => kept !== undefined && kept.mode === mode &&
      kept.contents.length === contents.length &&
      kept.contents.every((byte, at) => byte === contents[at]);
  const names = [];
  const changed = [];
  for (const name of FS.readdir(".")) {
    const stat = FS.stat(name);
    if (!FS.isFile(stat.mode)) continue;
    names.push(name);
    const contents = FS.readFile(name);
    if (!unchanged(stored.get(name), stat.mode, contents)) {
      changed.push({"name": name, "mode": stat.mode, "timestamp": stat.mtime.getTime(), "contents": contents});
    }
  }
  const removed = [...stored.keys()].filter(name => !names.includes(name));
  if (changed.length === 0 && removed.length === 0) return 0;
  if (!(await Module["page"]["store"](changed, removed))) return 1;
  for (const file of changed) stored.set(file["name"], {mode: file["mode"], contents: file["contents"]});
  for (const name of removed) stored.delete(name);
  return 0;
});
// clang-format on

namespace pakupaku {

WebPlatform::WebPlatform() : storageLoaded_(webMountStorage() == 0) {}

Transfer WebPlatform::readStandardInput(char* into, std::int32_t capacity) {
  return {webReadLine(into, capacity), Failure::none};
}

Transfer WebPlatform::writeStandard(StandardStream stream, const char* bytes, std::int32_t count) {
  webWrite(stream == StandardStream::error ? 2 : 1, bytes, count);
  return {count, Failure::none};
}

bool WebPlatform::isTerminal(StandardStream) { return true; }

bool WebPlatform::isCharacterDevice(StandardStream) { return true; }

Opened WebPlatform::openFile(std::string_view name, FileAccess access, OpenMode mode) {
  Opened opened = PosixPlatform::openFile(name, access, mode);
  if (opened.failure != Failure::accessDenied) return opened;
  for (std::size_t slash = name.find('/', 1); slash != std::string_view::npos;
       slash = name.find('/', slash + 1)) {
    if (isRegularFile(name.substr(0, slash))) return {{}, Failure::notFound};
  }
  return opened;
}

Failure WebPlatform::commitReplacement(Replacement& replacement) {
  // A storage whose files could not be read is not overwritten: it may hold a
  // better score than the game knows.
  if (!storageLoaded_) return Failure::deviceFull;
  if (unsyncedCommit_ != replacement.handle.value) {
    Failure renamed = PosixPlatform::commitReplacement(replacement);
    if (renamed != Failure::none) return renamed;
    unsyncedCommit_ = replacement.handle.value;
  }
  if (webSyncStorage() != 0) return Failure::deviceFull;
  unsyncedCommit_.reset();
  return Failure::none;
}

void WebPlatform::abandonReplacement(Replacement& replacement) {
  // A commit whose rename is done has no new file left to drop.
  if (unsyncedCommit_ == replacement.handle.value) {
    unsyncedCommit_.reset();
    return;
  }
  PosixPlatform::abandonReplacement(replacement);
}

void WebPlatform::pause(std::int32_t milliseconds) { webPause(milliseconds); }

void WebPlatform::endProcess(int status) {
  webEnded(status);
  emscripten_force_exit(status);
}

// The page's terminal decodes the bytes itself.
Platform& systemPlatform(ScreenCharacters) {
  static WebPlatform platform;
  return platform;
}

}  // namespace pakupaku
