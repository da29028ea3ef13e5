/*
 * Makes the `--record` file. A name that is the score file or the high-score page is refused;
 * otherwise the file is created or opened, an existing ordinary file is emptied, and the record
 * header is written. Any failure closes what was opened and returns a one-line fault that starts
 * with the shown name; on success the handle stays open.
 */
#include "game/record_file.h"

#include "game/replay.h"
#include "game/score_file.h"
#include "game/score_page.h"
#include "game/shown_text.h"
#include "game/small_file.h"

namespace pakupaku {
namespace {

// Whether `name` is the same file as one of the game's own, as far as the
// names that exist tell.
bool isGameFile(Platform& platform, std::string_view name) {
  // A name without an identity, such as one that does not exist yet, is no game file; comparing
  // identities also catches another path to the same file.
  const std::optional<FileIdentity> file = platform.fileIdentity(name);
  if (!file) return false;
  for (std::string_view own : {kScoreFileName, kPageFileName.onDisk}) {
    if (platform.fileIdentity(own) == file) return true;
  }
  return false;
}

Opened openRecord(Platform& platform, std::string_view name) {
  if (!platform.fileExists(name)) {
    return platform.openFile(name, FileAccess::writeOnly, OpenMode::createNew);
  }
  Opened opened = platform.openFile(name, FileAccess::writeOnly, OpenMode::openExisting);
  // A device or a pipe is written as it is; an ordinary file starts empty.
  if (opened.failure == Failure::none && platform.isRegularFile(name)) {
    // Truncating only after a successful open leaves a read-only file's bytes as they were.
    const Failure cut = platform.truncateFile(opened.handle, 0);
    if (cut != Failure::none) {
      platform.closeFile(opened.handle);
      return {{}, cut};
    }
  }
  return opened;
}

}  // namespace

RecordFile startRecordFile(Platform& platform, std::string_view name, bool terminalInput) {
  RecordFile record;
  const std::string prefix = shownText(name) + ": the record cannot be made: ";
  if (isGameFile(platform, name)) {
    record.fault = prefix + "it is one of the game's own files";
    return record;
  }
  const Opened opened = openRecord(platform, name);
  if (opened.failure != Failure::none) {
    record.fault = prefix + failureReason(opened.failure);
    return record;
  }
  const std::string header = recordHeader(terminalInput);
  const Transfer written =
      platform.writeFile(opened.handle, header.data(), static_cast<std::int32_t>(header.size()));
  // A short write counts as a failure too, and the handle is closed so that none is left open.
  if (written.failure != Failure::none || written.count != static_cast<std::int32_t>(header.size())) {
    platform.closeFile(opened.handle);
    record.fault = prefix + failureReason(written.failure);
    return record;
  }
  record.handle = opened.handle;
  return record;
}

}  // namespace pakupaku
