// File channels: open connections between a channel number and one named file,
// each with a 1024-byte block, kept in a table of 61 slots. A channel is opened
// (the file created when it is missing), then read from or written to, then
// closed. Every failure of an open, a write or a close ends the program through
// the run-time error stop with the channel's trimmed name; none is returned.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "platform/platform.h"
#include "runtime/input_source.h"

namespace pakupaku {

struct Runtime;

inline constexpr std::int32_t kChannelSlots = 61;
inline constexpr std::int32_t kMaxFileNameLength = 259;

// A file's name twice: as the program writes it, in its own code page, which
// is what error reports show; and as the system names the file, which is what
// the platform is given. A name of ASCII alone is the same in both.
struct FileName {
  std::string_view shown;
  std::string_view onDisk;
};

struct FileChannel {
  std::int32_t channelNumber = 0;
  char fileName[kMaxFileNameLength] = {};  // trimmed, as shown by error reports
  std::int32_t nameLength = 0;
  char diskName[kMaxFileNameLength] = {};  // trimmed, as the platform is given it
  std::int32_t diskNameLength = 0;
  std::optional<FileIdentity> identity;  // what makes another name the same file
  FileHandle handle;
  FileAccess access = FileAccess::readWrite;
  InputSource input;                // the reading side
  char block[kFileBlockSize] = {};  // the writing side: bytes not yet written
  std::int32_t fill = 0;
  std::int64_t fileOffset = 0;  // just behind the bytes read into `input` or written
  bool writing = false;         // records go on without a cut
  // A save of an ordinary file goes to a new file that replaces the old one
  // whole at the close, so a failed or interrupted save never leaves it empty
  // or cut short.
  bool replacing = false;
  Replacement replacement;
  bool created = false;     // the open created the file
  bool incomplete = false;  // a record was cut short: the new file is never committed
};

struct ChannelTable {
  std::array<std::unique_ptr<FileChannel>, kChannelSlots> slots;
  // One channel's memory, obtained at start-up and handed back by every close,
  // so that the game, which has one channel open at a time, allocates nothing
  // while it is played. An open finds it here before it asks for memory.
  std::unique_ptr<FileChannel> spare{new (std::nothrow) FileChannel};
};

// The channel's trimmed name, as error reports show it.
std::string_view channelName(const FileChannel& channel);
// The channel's trimmed name as the platform is given it.
std::string_view channelDiskName(const FileChannel& channel);

// Opens the file `name` on the channel, creating it when it is missing, with
// read-write access or, failing that, read-only or write-only. Each form of
// the name is cut to 259 bytes and trimmed of blanks at both ends. Reopening a number on the file it already has changes nothing; on
// another file, the old one is closed first. Ends the program when the file
// cannot be opened, is open on another channel, or no slot or memory is left.
void openChannel(Runtime& runtime, std::int32_t channelNumber, FileName name);
// The same for a name that is one in both forms.
void openChannel(Runtime& runtime, std::int32_t channelNumber, std::string_view name);

// Writes what the block still holds, closes the file (it is kept) and frees
// the slot. A number that is not open is ignored. A failed write ends the
// program and leaves the channel open.
void closeChannel(Runtime& runtime, std::int32_t channelNumber);

// The open channel of that number, or null.
FileChannel* findChannel(Runtime& runtime, std::int32_t channelNumber);

// Runs when a record is begun on a channel that is not writing yet: cuts the
// file at the channel's position. A refused cut ends the program.
void beginWriting(Runtime& runtime, FileChannel& channel);

// Adds record bytes to the channel's block, writing the block out whenever it
// is full and more bytes follow. A failed write ends the program.
void appendToBlock(Runtime& runtime, FileChannel& channel, const char* bytes, std::int32_t count);

// One read of up to `count` bytes from the channel's position: the number
// read, 0 at the end of the file, or -1 when the system read fails. The
// channel's file offset grows by the number read.
std::int32_t readBytes(Runtime& runtime, FileChannel& channel, char* into, std::int32_t count);

// Runs when a read begins on the channel: it stops writing records.
void beginReading(Runtime& runtime, FileChannel& channel);

// Closes every open channel in slot order, as the exit steps do.
void closeAllChannels(Runtime& runtime);

}  // namespace pakupaku
