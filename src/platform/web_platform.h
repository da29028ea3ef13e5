// The platform in a web browser: the only unit that talks to JavaScript. The
// standard streams are the terminal on the page, which keeps the line
// discipline (echo, Backspace, Enter, Ctrl+D, Ctrl+C) and decodes the game's
// Shift-JIS bytes; a read or the start-up pause waits for the page without
// blocking it (the program is compiled for Asyncify). Files live in a
// working directory in memory, loaded from the browser's storage through the
// page at the start; a save counts as done only once the storage holds it.
#pragma once

#include <optional>

#include "platform/posix_platform.h"

namespace pakupaku {

// The file operations are the POSIX ones, on Emscripten's file system.
class WebPlatform final : public PosixPlatform {
 public:
  // Makes the working directory and loads into it what the browser's storage
  // holds. When it cannot be read, the files live in memory alone and every
  // save fails as on a full disk, so that nothing stored is overwritten.
  WebPlatform();

  // One line typed on the page, CR LF included, or as much of it as fits; 0
  // bytes once the player has ended the input with Ctrl+D.
  Transfer readStandardInput(char* into, std::int32_t capacity) override;
  Transfer writeStandard(StandardStream stream, const char* bytes, std::int32_t count) override;
  // The page's terminal is both, for every stream.
  bool isTerminal(StandardStream stream) override;
  bool isCharacterDevice(StandardStream stream) override;

  // A name whose path leads through a plain file is not found, as on the
  // systems (Emscripten's file system refuses it as a denied search).
  Opened openFile(std::string_view name, FileAccess access, OpenMode mode) override;

  // Renames the new file over the target in memory, then hands the change to
  // the storage as one transaction and waits until it holds it, so that a
  // reload at any moment finds the old file or the new one. A storage that
  // refuses (quota, private mode) is a full device; trying again repeats only
  // the hand-over.
  Failure commitReplacement(Replacement& replacement) override;
  void abandonReplacement(Replacement& replacement) override;

  // Waits on the page's clock; the page may shorten it.
  void pause(std::int32_t milliseconds) override;

 protected:
  // Tells the page the status, then unwinds the program.
  void endProcess(int status) override;

 private:
  bool storageLoaded_;
  // The target of a commit whose rename is done but which the storage does
  // not hold yet.
  std::optional<std::int64_t> unsyncedCommit_;
};

}  // namespace pakupaku
