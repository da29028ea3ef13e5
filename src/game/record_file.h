// The file `--record` keeps a game's record in: made, or emptied when it is
// an ordinary file already, before anything of the game is shown; its header
// written; then left open for the bytes the game reads, which the recording
// platform appends.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace pakupaku {

struct RecordFile {
  FileHandle handle;  // open for writing, after the header
  // Why the file cannot be made, in one line that starts with its name; empty
  // when it was made.
  std::string fault;
};

// Makes the record file `name` (in UTF-8, as the platform takes it) and
// writes the header of a record whose standard input is a terminal or not. The
// game's own files are refused, since their bytes would be lost.
RecordFile startRecordFile(Platform& platform, std::string_view name, bool terminalInput);

}  // namespace pakupaku
