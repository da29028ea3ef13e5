#include "runtime/channel.h"

#include <cstring>
#include <new>

#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "runtime/stop.h"

namespace pakupaku {
namespace {

// The name as the channel keeps it: at most its first 259 bytes, without the
// blanks at either end.
std::string_view trimName(std::string_view name) {
  name = name.substr(0, static_cast<std::size_t>(kMaxFileNameLength));
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

[[noreturn]] void stopOpen(Runtime& runtime, std::int32_t errorNumber, std::string_view name) {
  runtimeErrorStop(runtime, errorNumber, StatementKind::open, name);
}

// Drops the new file of a save that will not be committed; a file the open
// created for the save goes too, so nothing half-made is left.
void discardSave(Runtime& runtime, FileChannel& channel) {
  if (channel.replacing) runtime.platform.abandonReplacement(channel.replacement);
  channel.replacing = false;
  if (channel.created) runtime.platform.removeFile(channelDiskName(channel));
}

// A save has failed. While the exit steps run this is the last try, so the
// new file is dropped and the old file stays as it was (a file the save
// created goes, even when it was written in place); before that, the channel
// is left as it is for the exit steps to try once more. A save whose record
// was cut short is never committed. Ends the program.
[[noreturn]] void saveFailed(Runtime& runtime, FileChannel& channel, std::int32_t errorNumber,
                             StatementKind kind) {
  if (kind == StatementKind::write) channel.incomplete = true;
  if (runtime.exiting && (channel.replacing || channel.created)) discardSave(runtime, channel);
  runtimeErrorStop(runtime, errorNumber, kind, channelName(channel));
}

// Writes the block at the write position. A full device or a refused write
// ends the program with `kind`; the bytes that did not reach the file stay in
// the block, so a later close tries them again. Any other shortfall is ignored.
void writeBlock(Runtime& runtime, FileChannel& channel, StatementKind kind) {
  if (channel.fill == 0) return;
  FileHandle file = channel.replacing ? channel.replacement.handle : channel.handle;
  Transfer put = runtime.platform.writeFile(file, channel.block, channel.fill);
  std::int32_t moved = put.count < 0 ? 0 : (put.count > channel.fill ? channel.fill : put.count);
  channel.fileOffset += moved;
  std::memmove(channel.block, channel.block + moved,
               static_cast<std::size_t>(channel.fill - moved));
  channel.fill -= moved;
  if (channel.fill > 0) {
    // A new file, one that would replace the old one or one the open created,
    // may not fall short by a byte.
    if (put.failure == Failure::deviceFull || put.failure == Failure::accessDenied ||
        channel.replacing || channel.created) {
      saveFailed(runtime, channel, errorNumberFor(kind, put.failure), kind);
    }
  }
  channel.fill = 0;
}

// Closes the channel in `slot` and empties the slot. The slot is emptied only
// once the block is written, so a failed write leaves the channel to the exit
// steps.
void closeSlot(Runtime& runtime, std::unique_ptr<FileChannel>& slot) {
  FileChannel& channel = *slot;
  if (channel.writing) writeBlock(runtime, channel, StatementKind::close);
  if (channel.replacing && channel.incomplete) discardSave(runtime, channel);
  if (channel.replacing) {
    Failure committed = runtime.platform.commitReplacement(channel.replacement);
    if (committed != Failure::none) {
      saveFailed(runtime, channel, errorNumberFor(StatementKind::close, committed),
                 StatementKind::close);
    }
    channel.replacing = false;
  }
  Failure closed = runtime.platform.closeFile(channel.handle);
  // A file the open created for a save whose records never came (the cut was
  // refused and the program stopped) is not left behind empty.
  if (runtime.exiting && channel.created && !channel.writing) {
    runtime.platform.removeFile(channelDiskName(channel));
  }
  // The handle is gone whatever the close reported; a system that only now
  // finds the disk full or the write refused still gets its report.
  char name[kMaxFileNameLength];
  std::size_t nameLength = static_cast<std::size_t>(channel.nameLength);
  std::memcpy(name, channel.fileName, nameLength);
  if (runtime.channels.spare) {
    slot.reset();
  } else {
    channel = FileChannel{};
    runtime.channels.spare = std::move(slot);
  }
  if (closed == Failure::deviceFull || closed == Failure::accessDenied) {
    runtimeErrorStop(runtime, errorNumberFor(StatementKind::close, closed), StatementKind::close,
                     {name, nameLength});
  }
}

}  // namespace

std::string_view channelName(const FileChannel& channel) {
  return {channel.fileName, static_cast<std::size_t>(channel.nameLength)};
}

std::string_view channelDiskName(const FileChannel& channel) {
  return {channel.diskName, static_cast<std::size_t>(channel.diskNameLength)};
}

FileChannel* findChannel(Runtime& runtime, std::int32_t channelNumber) {
  for (auto& slot : runtime.channels.slots) {
    if (slot && slot->channelNumber == channelNumber) return slot.get();
  }
  return nullptr;
}

void openChannel(Runtime& runtime, std::int32_t channelNumber, std::string_view name) {
  openChannel(runtime, channelNumber, FileName{name, name});
}

void openChannel(Runtime& runtime, std::int32_t channelNumber, FileName name) {
  std::string_view fileName = trimName(name.shown);
  std::string_view diskName = trimName(name.onDisk);
  if (fileName.empty() || diskName.empty()) stopOpen(runtime, errors::kInvalidName, fileName);

  // One file is open on one channel at a time.
  std::optional<FileIdentity> identity = runtime.platform.fileIdentity(diskName);
  if (identity) {
    for (const auto& slot : runtime.channels.slots) {
      if (slot && slot->channelNumber != channelNumber && slot->identity == identity) {
        stopOpen(runtime, errors::kAlreadyConnected, fileName);
      }
    }
  }
  if (FileChannel* open = findChannel(runtime, channelNumber)) {
    if (identity && open->identity == identity) return;  // already there: keep the position
    closeChannel(runtime, channelNumber);
  }

  // The slot and the memory are had before the file is touched, so that
  // running out of either leaves the disk as it was.
  std::unique_ptr<FileChannel>* freeSlot = nullptr;
  for (auto& slot : runtime.channels.slots) {
    if (!slot) {
      freeSlot = &slot;
      break;
    }
  }
  if (freeSlot == nullptr) stopOpen(runtime, errors::kNoFreeChannel, fileName);
  std::unique_ptr<FileChannel> channel = std::move(runtime.channels.spare);
  if (!channel) channel.reset(new (std::nothrow) FileChannel);
  if (!channel) runtimeErrorStop(runtime, errors::kOutOfMemory, StatementKind::none, fileName);

  // A missing file is created new; an existing one is opened, never created.
  OpenMode mode =
      runtime.platform.fileExists(diskName) ? OpenMode::openExisting : OpenMode::createNew;
  Opened opened;
  for (FileAccess access : {FileAccess::readWrite, FileAccess::readOnly, FileAccess::writeOnly}) {
    opened = runtime.platform.openFile(diskName, access, mode);
    if (opened.failure == Failure::none) {
      channel->access = access;
      break;
    }
  }
  if (opened.failure != Failure::none)
    stopOpen(runtime, errorNumberFor(StatementKind::open, opened.failure), fileName);

  channel->channelNumber = channelNumber;
  std::memcpy(channel->fileName, fileName.data(), fileName.size());
  channel->nameLength = static_cast<std::int32_t>(fileName.size());
  std::memcpy(channel->diskName, diskName.data(), diskName.size());
  channel->diskNameLength = static_cast<std::int32_t>(diskName.size());
  channel->identity = runtime.platform.fileIdentity(diskName);
  channel->handle = opened.handle;
  channel->input.capacity = kFileBlockSize;
  channel->input.isConsole = false;
  channel->input.channel = channel.get();
  // A file just created is empty, yet its first record still goes to a new
  // file, so that a save that fails leaves no half-written file behind.
  channel->created = mode == OpenMode::createNew;
  *freeSlot = std::move(channel);
}

void closeChannel(Runtime& runtime, std::int32_t channelNumber) {
  for (auto& slot : runtime.channels.slots) {
    if (slot && slot->channelNumber == channelNumber) {
      closeSlot(runtime, slot);
      return;
    }
  }
}

void beginWriting(Runtime& runtime, FileChannel& channel) {
  // The position: just behind what was read, or where the last write ended.
  const InputSource& input = channel.input;
  std::int64_t position = channel.fileOffset - (input.last + 1) + input.next;
  // A save from the start of an ordinary file the open got for writing goes
  // to a new file. Where no file can be made beside it (a directory that is
  // not writable), the file is rewritten in place after all.
  if (position == 0 && channel.access != FileAccess::readOnly &&
      runtime.platform.isRegularFile(channelDiskName(channel)) &&
      runtime.platform.beginReplacement(channelDiskName(channel), channel.replacement) ==
          Failure::none) {
    channel.replacing = true;
    channel.fileOffset = 0;
    channel.input.next = 0;
    channel.input.last = -1;
    channel.writing = true;
    return;
  }
  Failure cut = runtime.platform.truncateFile(channel.handle, position);
  // A channel the open could only get for reading refuses the cut; any other
  // failure of it is let pass and writing goes on.
  if (cut == Failure::accessDenied) {
    runtimeErrorStop(runtime, errorNumberFor(StatementKind::write, cut), StatementKind::write,
                     channelName(channel));
  }
  channel.fileOffset = position;
  channel.input.next = 0;
  channel.input.last = -1;
  channel.writing = true;
}

void appendToBlock(Runtime& runtime, FileChannel& channel, const char* bytes, std::int32_t count) {
  while (count > 0) {
    if (channel.fill == kFileBlockSize) writeBlock(runtime, channel, StatementKind::write);
    std::int32_t room = kFileBlockSize - channel.fill;
    std::int32_t take = count < room ? count : room;
    std::memcpy(channel.block + channel.fill, bytes, static_cast<std::size_t>(take));
    channel.fill += take;
    bytes += take;
    count -= take;
  }
}

std::int32_t readBytes(Runtime& runtime, FileChannel& channel, char* into, std::int32_t count) {
  Transfer got = runtime.platform.readFile(channel.handle, into, count);
  if (got.failure != Failure::none || got.count < 0) return -1;
  channel.fileOffset += got.count;
  return got.count;
}

void beginReading(Runtime& runtime, FileChannel& channel) {
  if (channel.writing) writeBlock(runtime, channel, StatementKind::write);
  channel.writing = false;
}

void closeAllChannels(Runtime& runtime) {
  for (auto& slot : runtime.channels.slots) {
    if (slot) closeSlot(runtime, slot);
  }
}

}  // namespace pakupaku
