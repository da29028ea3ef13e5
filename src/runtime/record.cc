#include "runtime/record.h"

#include <charconv>
#include <cstring>

#include "runtime/channel.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "runtime/stop.h"

namespace pakupaku {
namespace {

constexpr char kLineEnd[2] = {'\r', '\n'};
constexpr char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// Writes console bytes; a full device or refused access ends the program,
// any other shortfall is ignored.
void writeConsole(Runtime& runtime, const char* bytes, std::int32_t count) {
  Transfer put = runtime.platform.writeStandard(StandardStream::output, bytes, count);
  if (put.failure == Failure::deviceFull || put.failure == Failure::accessDenied) {
    runtimeErrorStop(runtime, errorNumberFor(StatementKind::write, put.failure),
                     StatementKind::write, kConsoleName);
  }
}

void flushPiece(Runtime& runtime) {
  RecordState& record = runtime.record;
  if (record.pieceLength > 0) writeConsole(runtime, record.piece, record.pieceLength);
  record.pieceLength = 0;
}

// Sends bytes of the current line on their way. On the console the line's
// first byte is carriage control: a blank that ends the previous line, if it
// is still open, and is not shown itself.
void emit(Runtime& runtime, const char* bytes, std::int32_t count) {
  RecordState& record = runtime.record;
  if (count <= 0) return;
  if (!record.destination.isConsole) {
    record.lineStarted = true;
    if (FileChannel* channel = findChannel(runtime, record.destination.channelNumber)) {
      appendToBlock(runtime, *channel, bytes, count);
    }
    return;
  }
  if (!record.lineStarted) {
    record.lineStarted = true;
    if (runtime.console.lineOpen) {
      std::memcpy(record.piece, kLineEnd, sizeof kLineEnd);
      record.pieceLength = 2;
    }
    ++bytes;
    --count;
  }
  while (count > 0) {
    std::int32_t room = static_cast<std::int32_t>(sizeof record.piece) - record.pieceLength;
    if (room == 0) {
      flushPiece(runtime);
      continue;
    }
    std::int32_t take = count < room ? count : room;
    std::memcpy(record.piece + record.pieceLength, bytes, static_cast<std::size_t>(take));
    record.pieceLength += take;
    bytes += take;
    count -= take;
  }
}

void emitBlanks(Runtime& runtime, std::int32_t count) {
  while (count > 0) {
    std::int32_t take = count < 16 ? count : 16;
    emit(runtime, kBlanks, take);
    count -= take;
  }
}

// Places bytes on the line after the blanks owed in front of them.
void place(Runtime& runtime, const char* bytes, std::int32_t count) {
  emitBlanks(runtime, runtime.record.pendingBlanks);
  runtime.record.pendingBlanks = 0;
  emit(runtime, bytes, count);
}

void beginLine(RecordState& record, std::int32_t owedBlanks) {
  record.pendingBlanks = owedBlanks;
  record.lineBudget = kLineWidth;
  record.lineStarted = false;
}

// Ends the current line. A line on which nothing was placed is its owed
// blanks alone. A file line gets its CR LF; a console line owes it.
void endLine(Runtime& runtime) {
  RecordState& record = runtime.record;
  if (!record.lineStarted) {
    emitBlanks(runtime, record.pendingBlanks);
    record.pendingBlanks = 0;
  }
  if (record.destination.isConsole) {
    if (!record.lineStarted && runtime.console.lineOpen) {
      // Nothing at all was placed: the carriage control alone ends the open line.
      std::memcpy(record.piece, kLineEnd, sizeof kLineEnd);
      record.pieceLength = 2;
    }
    flushPiece(runtime);
    runtime.console.lineOpen = true;
  } else {
    emit(runtime, kLineEnd, 2);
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
void placeLiterals(Runtime& runtime) {
  RecordState& record = runtime.record;
  const auto& elements = record.layout->elements;
  while (record.layoutPosition < elements.size() && elements[record.layoutPosition].width <= 0) {
    std::string_view literal = elements[record.layoutPosition].literal;
    place(runtime, literal.data(), static_cast<std::int32_t>(literal.size()));
    ++record.layoutPosition;
  }
}

void beginRecord(Runtime& runtime, ChannelRef destination, const RecordLayout* layout) {
  RecordState& record = runtime.record;
  record.destination = destination;
  record.layout = layout;
  record.layoutPosition = 0;
  record.separatorDue = false;
  record.pieceLength = 0;
  beginLine(record, layout == nullptr ? 1 : 0);
  if (!destination.isConsole) {
    FileChannel* channel = findChannel(runtime, destination.channelNumber);
    if (channel != nullptr && !channel->writing) beginWriting(runtime, *channel);
  }
}

}  // namespace

void beginFreeFormRecord(Runtime& runtime, ChannelRef destination) {
  beginRecord(runtime, destination, nullptr);
}

void beginFormattedRecord(Runtime& runtime, ChannelRef destination, const RecordLayout& layout) {
  beginRecord(runtime, destination, &layout);
}

void appendCharacterItem(Runtime& runtime, const char* bytes, std::int32_t length) {
  RecordState& record = runtime.record;
  if (record.layout != nullptr) {
    // A formatted record takes its text from the layout alone.
    return;
  }
  // Only the leading blank of a line survives in front of a character item.
  record.pendingBlanks = record.pendingBlanks == 1 ? 1 : 0;
  std::int32_t left = length < 0 ? 0 : length;
  while (left > 0) {
    if (left < record.lineBudget) {
      place(runtime, bytes, left);
      record.lineBudget -= left;
      break;
    }
    // The item folds: fill the line, and go on with a new one.
    std::int32_t fits = record.lineBudget;
    place(runtime, bytes, fits);
    bytes += fits;
    left -= fits;
    endLine(runtime);
    beginLine(record, 1);
  }
  record.separatorDue = false;
}

void appendCharacterItem(Runtime& runtime, std::string_view bytes) {
  appendCharacterItem(runtime, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void appendIntegerItem(Runtime& runtime, std::int32_t value) {
  RecordState& record = runtime.record;
  IntegerText text = integerText(value);
  if (record.layout != nullptr) {
    placeLiterals(runtime);
    const auto& elements = record.layout->elements;
    if (record.layoutPosition >= elements.size()) return;
    std::int32_t width = elements[record.layoutPosition].width;
    ++record.layoutPosition;
    if (text.length <= width) {
      emitBlanks(runtime, width - text.length);
      emit(runtime, text.bytes, text.length);
    } else {
      for (std::int32_t k = 0; k < width; ++k) emit(runtime, "*", 1);
    }
    return;
  }
  std::int32_t width = record.separatorDue ? kIntegerWidth + 1 : kIntegerWidth;
  record.separatorDue = true;
  std::int32_t fill = width - text.length;
  if (width < record.lineBudget) {
    record.pendingBlanks += fill;
    place(runtime, text.bytes, text.length);
    record.lineBudget -= width;
    return;
  }
  // No room: the integer starts a new line, with its fill blanks and no
  // leading blank of that line's own.
  endLine(runtime);
  beginLine(record, fill);
  place(runtime, text.bytes, text.length);
  record.lineBudget = kLineWidth - width;
}

void endRecord(Runtime& runtime) {
  if (runtime.record.layout != nullptr) placeLiterals(runtime);
  endLine(runtime);
}

void writeTextRecord(Runtime& runtime, ChannelRef destination, std::string_view text) {
  beginFreeFormRecord(runtime, destination);
  appendCharacterItem(runtime, text);
  endRecord(runtime);
}

void writeLine(Runtime& runtime, std::string_view text) {
  writeTextRecord(runtime, ChannelRef::console(), text);
}

void writeConsoleLineEnd(Runtime& runtime) {
  // Only the stops use this, and a failed write there changes nothing.
  runtime.platform.writeStandard(StandardStream::output, kLineEnd, 2);
}

void beginConsoleRead(Runtime& runtime) {
  if (runtime.console.sharedConsole && runtime.console.lineOpen) writeConsole(runtime, kLineEnd, 2);
}

void endConsoleRead(Runtime& runtime) {
  if (runtime.console.sharedConsole) runtime.console.lineOpen = false;
}

}  // namespace pakupaku
