// Record output: every line the game writes, to the console or to a file
// channel, is one record built from character and integer items. A free-form
// record starts with a blank, right-justifies integers in 11 columns and folds
// at 79 columns; a formatted record is laid out by a RecordLayout. On the
// console the first byte of a line is carriage control and the CR LF that ends
// a line is owed until the next line, a console read or a stop.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pakupaku {

struct Runtime;

// Where a record goes: the console, or the file channel of that number.
struct ChannelRef {
  static ChannelRef console() { return ChannelRef{true, 0}; }
  static ChannelRef file(std::int32_t number) { return ChannelRef{false, number}; }
  bool isConsole = true;
  std::int32_t channelNumber = 0;
};

// One element of a formatted record: a literal piece, or an integer field of
// `width` columns when `width` is above 0.
struct LayoutElement {
  std::string_view literal;
  std::int32_t width = 0;
};

struct RecordLayout {
  std::span<const LayoutElement> elements;
};

inline constexpr std::int32_t kLineWidth = 79;     // columns after the leading blank
inline constexpr std::int32_t kIntegerWidth = 11;  // a free-form integer's columns
inline constexpr std::int32_t kConsoleRecordBuffer = 132;

// The record under construction. One record is built at a time.
struct RecordState {
  ChannelRef destination;
  const RecordLayout* layout = nullptr;  // null for a free-form record
  std::size_t layoutPosition = 0;
  std::int32_t pendingBlanks = 0;
  bool separatorDue = false;
  std::int32_t lineBudget = kLineWidth;
  bool lineStarted = false;  // the line's first byte has been placed
  // A console piece: the owed CR LF and up to 132 bytes of text.
  char piece[2 + kConsoleRecordBuffer] = {};
  std::int32_t pieceLength = 0;
};

void beginFreeFormRecord(Runtime& runtime, ChannelRef destination);
void beginFormattedRecord(Runtime& runtime, ChannelRef destination, const RecordLayout& layout);
// A negative length counts as 0.
void appendCharacterItem(Runtime& runtime, const char* bytes, std::int32_t length);
void appendCharacterItem(Runtime& runtime, std::string_view bytes);
void appendIntegerItem(Runtime& runtime, std::int32_t value);
// Lays out the rest of the record and delivers it; on the console it is on
// standard output before this returns. A failed write ends the program.
void endRecord(Runtime& runtime);

// A free-form record holding one character item.
void writeTextRecord(Runtime& runtime, ChannelRef destination, std::string_view text);
// A console record holding one character item: a line of text on its own.
void writeLine(Runtime& runtime, std::string_view text);

// Writes CR LF to standard output; the console line stays open.
void writeConsoleLineEnd(Runtime& runtime);
// A console read at an interactive console ends the open line before it
// waits, and once it has taken its line nothing is owed any more.
void beginConsoleRead(Runtime& runtime);
void endConsoleRead(Runtime& runtime);

}  // namespace pakupaku
