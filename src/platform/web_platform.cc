#include "platform/web_platform.h"

#include <emscripten.h>

#include "platform/system_platform.h"

// The page hands each run an object `Module.page` with these members:
//   read(capacity)         a promise of at most `capacity` bytes of the typed
//                          lines (a Uint8Array), empty at the end of input;
//   write(stream, bytes)   shows bytes of standard output (1) or error (2);
//   pause(milliseconds)    a promise that settles after the pause;
//   ended(status)          the run has ended with that exit status.
// The promises of a run the player has interrupted never settle.
// Each save the storage has taken is announced to the page with a
// `pakupakustored` event on its window.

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

// The storage is mounted over a directory of its own, which becomes the
// working directory, and what it holds is loaded. 1 when it could not be.
EM_ASYNC_JS(int, webMountStorage, (), {
  FS.mkdir("/save");
  FS.mount(IDBFS, {}, "/save");
  FS.chdir("/save");
  return await new Promise(settle => FS["syncfs"](true, failure => settle(failure ? 1 : 0)));
});

// Hands every change of the working directory to the storage in one
// transaction; 0 once the storage holds it, 1 when it refused.
EM_ASYNC_JS(int, webSyncStorage, (), {
  return await new Promise(settle => FS["syncfs"](false, failure => settle(failure ? 1 : 0)));
});

// Tells the page that the storage took a save, with an event on its window.
EM_JS(void, webStored, (), {
  globalThis.dispatchEvent(new Event("pakupakustored"));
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
  webStored();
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
