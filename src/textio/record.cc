#include "textio/record.h"

#include <charconv>
#include <cstring>

#include "files/channel.h"
#include "textio/error_numbers.h"
#include "textio/io.h"
#include "textio/stop.h"

namespace pakupaku {
namespace {

constexpr char kLineEnd[2] = {'\r', '\n'};
constexpr char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// Writes console bytes; a full device or refused access ends the program,
// any other shortfall is ignored.
void writeConsole(Io& io, const char* bytes, std::int32_t count) {
  Transfer put = io.platform.writeStandard(StandardStream::output, bytes, count);
  if (put.failure == Failure::deviceFull) {
    runtimeErrorStop(io, errors::kDeviceFull, StatementKind::write, kConsoleName);
  }
  if (put.failure == Failure::accessDenied) {
    runtimeErrorStop(io, errors::kWriteAccessDenied, StatementKind::write, kConsoleName);
  }
}

void flushPiece(Io& io) {
  RecordState& record = io.record;
  if (record.pieceLength > 0) writeConsole(io, record.piece, record.pieceLength);
  record.pieceLength = 0;
}

// Sends bytes of the current line on their way. On the console the line's
// first byte is carriage control: a blank that ends the previous line, if it
// is still open, and is not shown itself.
void emit(Io& io, const char* bytes, std::int32_t count) {
  RecordState& record = io.record;
  if (count <= 0) return;
  if (!record.destination.isConsole) {
    record.lineStarted = true;
    if (FileChannel* channel = findChannel(io, record.destination.channelNumber)) {
      appendToBlock(io, *channel, bytes, count);
    }
    return;
  }
  if (!record.lineStarted) {
    record.lineStarted = true;
    if (io.console.lineOpen) {
      std::memcpy(record.piece, kLineEnd, sizeof kLineEnd);
      record.pieceLength = 2;
    }
    ++bytes;
    --count;
  }
  while (count > 0) {
    std::int32_t room = static_cast<std::int32_t>(sizeof record.piece) - record.pieceLength;
    if (room == 0) {
      flushPiece(io);
      continue;
    }
    std::int32_t take = count < room ? count : room;
    std::memcpy(record.piece + record.pieceLength, bytes, static_cast<std::size_t>(take));
    record.pieceLength += take;
    bytes += take;
    count -= take;
  }
}

void emitBlanks(Io& io, std::int32_t count) {
  while (count > 0) {
    std::int32_t take = count < 16 ? count : 16;
    emit(io, kBlanks, take);
    count -= take;
  }
}

// Places bytes on the line after the blanks owed in front of them.
void place(Io& io, const char* bytes, std::int32_t count) {
  emitBlanks(io, io.record.pendingBlanks);
  io.record.pendingBlanks = 0;
  emit(io, bytes, count);
}

void beginLine(RecordState& record, std::int32_t owedBlanks) {
  record.pendingBlanks = owedBlanks;
  record.lineBudget = kLineWidth;
  record.lineStarted = false;
}

// Ends the current line. A line on which nothing was placed is its owed
// blanks alone. A file line gets its CR LF; a console line owes it.
void endLine(Io& io) {
  RecordState& record = io.record;
  if (!record.lineStarted) {
    emitBlanks(io, record.pendingBlanks);
    record.pendingBlanks = 0;
  }
  if (record.destination.isConsole) {
    if (!record.lineStarted && io.console.lineOpen) {
      // Nothing at all was placed: the carriage control alone ends the open line.
      std::memcpy(record.piece, kLineEnd, sizeof kLineEnd);
      record.pieceLength = 2;
    }
    flushPiece(io);
    io.console.lineOpen = true;
  } else {
    emit(io, kLineEnd, 2);
  }
  record.lineStarted = false;
}

struct IntegerText {
  char bytes[12];
  std::int32_t length;
};

IntegerText integerText(std::int32_t value) {
  IntegerText text{};
  auto result = std::to_chars(text.bytes, text.bytes + sizeof text.bytes, value);
  text.length = static_cast<std::int32_t>(result.ptr - text.bytes);
  return text;
}

// Formatted records: places the literal pieces from the position up to the
// next integer field or the end of the layout.
void placeLiterals(Io& io) {
  RecordState& record = io.record;
  const auto& elements = record.layout->elements;
  while (record.layoutPosition < elements.size() && elements[record.layoutPosition].width <= 0) {
    std::string_view literal = elements[record.layoutPosition].literal;
    place(io, literal.data(), static_cast<std::int32_t>(literal.size()));
    ++record.layoutPosition;
  }
}

void beginRecord(Io& io, ChannelRef destination, const RecordLayout* layout) {
  RecordState& record = io.record;
  record.destination = destination;
  record.layout = layout;
  record.layoutPosition = 0;
  record.separatorDue = false;
  record.pieceLength = 0;
  beginLine(record, layout == nullptr ? 1 : 0);
  if (!destination.isConsole) {
    FileChannel* channel = findChannel(io, destination.channelNumber);
    if (channel != nullptr && !channel->writing) beginWriting(io, *channel);
  }
}

}  // namespace

void beginFreeFormRecord(Io& io, ChannelRef destination) { beginRecord(io, destination, nullptr); }

void beginFormattedRecord(Io& io, ChannelRef destination, const RecordLayout& layout) {
  beginRecord(io, destination, &layout);
}

void appendCharacterItem(Io& io, const char* bytes, std::int32_t length) {
  RecordState& record = io.record;
  if (record.layout != nullptr) {
    // A formatted record takes its text from the layout alone.
    return;
  }
  // Only the leading blank of a line survives in front of a character item.
  record.pendingBlanks = record.pendingBlanks == 1 ? 1 : 0;
  std::int32_t left = length < 0 ? 0 : length;
  while (left > 0) {
    if (left < record.lineBudget) {
      place(io, bytes, left);
      record.lineBudget -= left;
      break;
    }
    // The item folds: fill the line, and go on with a new one.
    std::int32_t fits = record.lineBudget;
    place(io, bytes, fits);
    bytes += fits;
    left -= fits;
    endLine(io);
    beginLine(record, 1);
  }
  record.separatorDue = false;
}

void appendCharacterItem(Io& io, std::string_view bytes) {
  appendCharacterItem(io, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void appendIntegerItem(Io& io, std::int32_t value) {
  RecordState& record = io.record;
  IntegerText text = integerText(value);
  if (record.layout != nullptr) {
    placeLiterals(io);
    const auto& elements = record.layout->elements;
    if (record.layoutPosition >= elements.size()) return;
    std::int32_t width = elements[record.layoutPosition].width;
    ++record.layoutPosition;
    if (text.length <= width) {
      emitBlanks(io, width - text.length);
      emit(io, text.bytes, text.length);
    } else {
      for (std::int32_t k = 0; k < width; ++k) emit(io, "*", 1);
    }
    return;
  }
  std::int32_t width = record.separatorDue ? kIntegerWidth + 1 : kIntegerWidth;
  record.separatorDue = true;
  std::int32_t fill = width - text.length;
  if (width < record.lineBudget) {
    record.pendingBlanks += fill;
    place(io, text.bytes, text.length);
    record.lineBudget -= width;
    return;
  }
  // No room: the integer starts a new line, with its fill blanks and no
  // leading blank of that line's own.
  endLine(io);
  beginLine(record, fill);
  place(io, text.bytes, text.length);
  record.lineBudget = kLineWidth - width;
}

void endRecord(Io& io) {
  if (io.record.layout != nullptr) placeLiterals(io);
  endLine(io);
}

void writeTextRecord(Io& io, ChannelRef destination, std::string_view text) {
  beginFreeFormRecord(io, destination);
  appendCharacterItem(io, text);
  endRecord(io);
}

void writeConsoleLineEnd(Io& io) {
  // Only the stops use this, and a failed write there changes nothing.
  io.platform.writeStandard(StandardStream::output, kLineEnd, 2);
}

void beginConsoleRead(Io& io) {
  if (io.console.sharedConsole && io.console.lineOpen) writeConsole(io, kLineEnd, 2);
}

void endConsoleRead(Io& io) {
  if (io.console.sharedConsole) io.console.lineOpen = false;
}

}  // namespace pakupaku
