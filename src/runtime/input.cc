// Value input: the two read statements, the fetch of input lines from the
// console or a file channel, the free-form value syntax (blanks, separators,
// repeat counts, groups in parentheses, quoted text); `integer_scan` turns a
// value's bytes into an integer. Every error ends the program through the
// run-time error stop, naming the console or the file read from.
#include "runtime/input.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/channel.h"
#include "runtime/errors.h"
#include "runtime/integer_scan.h"
#include "runtime/record.h"
#include "runtime/runtime.h"
#include "runtime/stop.h"

namespace pakupaku {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr std::int32_t kTextStore = 260;  // bytes kept of a plain or grouped value

// ---------------------------------------------------------------------------
// One statement: its source and, for a quoted text, the field it fills.

struct Statement {
  Runtime& runtime;
  InputSource& source;
  char* field = nullptr;  // the target of readText; null for readInteger
  std::int32_t width = 0;
  bool integer = false;  // readInteger: the value must become an integer
};

[[noreturn]] void fail(Statement& statement, std::int32_t errorNumber) {
  std::string_view name = kConsoleName;
  if (!statement.source.isConsole) {
    const FileChannel* channel = statement.source.channel;
    name = channel
               ? std::string_view(channel->fileName, static_cast<std::size_t>(channel->nameLength))
               : std::string_view();
  }
  runtimeErrorStop(statement.runtime, errorNumber, StatementKind::read, name);
}

// One read into `into`, of at most `room` bytes: the count, 0 at the end of
// input, or -1 when the read fails.
std::int32_t readOnce(Statement& statement, char* into, std::int32_t room) {
  InputSource& source = statement.source;
  if (source.isConsole) {
    Transfer got = statement.runtime.platform.readStandardInput(into, room);
    return got.failure == Failure::none && got.count >= 0 ? got.count : -1;
  }
  if (source.channel != nullptr) return readBytes(statement.runtime, *source.channel, into, room);
  return -1;
}

// Before a fetch replaces the buffer, its last two bytes are kept: the line
// the fetch goes on with may have begun in them.
void keepLastBytes(InputSource& source) {
  for (std::int32_t at = source.last - 1; at <= source.last; ++at) {
    if (at < 0) continue;
    source.before[0] = source.before[1];
    source.before[1] = source.buffer[at];
  }
}

// The byte at `at` in the buffer; -1 and -2 are the bytes before it.
unsigned char byteAt(const InputSource& source, std::int32_t at) {
  return static_cast<unsigned char>(at >= 0 ? source.buffer[at] : source.before[2 + at]);
}

// Looks for the end of the console line the source is on, from `from` on. A
// line whose last character before its line end (CR LF, or LF alone) is
// Ctrl+Z ends the input before anything on it is read; a line whose end has
// not come in yet is looked at again by each fetch until it comes. A Ctrl+Z
// line has been taken whole, Enter and all, so it leaves no console line end
// owed.
void watchLine(Statement& statement, std::int32_t from) {
  InputSource& source = statement.source;
  for (std::int32_t at = from; at <= source.last; ++at) {
    if (source.buffer[at] != kLineFeed) continue;
    std::int32_t lastCharacter = byteAt(source, at - 1) == kCarriageReturn ? at - 2 : at - 1;
    if (byteAt(source, lastCharacter) == kCtrlZ) {
      endConsoleRead(statement.runtime);
      fail(statement, errors::kEndOfInput);
    }
    source.watch = LineWatch::settled;
    return;
  }
  source.watch = LineWatch::pending;
}

// Fills the buffer behind its first `kept` bytes. A terminal hands over one
// line per read. From a pipe or a file a read may stop anywhere, wherever the
// writer paused, so further reads follow until the line is whole, the input
// ends or the buffer is full: how the bytes were split never changes what is
// read. A last line without a line end gets one; end of input, a failed read
// and an over-long terminal line end the program.
void fillBuffer(Statement& statement, std::int32_t kept) {
  InputSource& source = statement.source;
  bool wholeLines = !(source.isConsole && statement.runtime.console.inputIsTerminal);
  std::int32_t count = kept;
  while (count < source.capacity && (count == 0 || source.buffer[count - 1] != kLineFeed)) {
    std::int32_t more = readOnce(statement, source.buffer + count, source.capacity - count);
    if (more < 0 && count == 0) fail(statement, errors::kReadFailed);
    // After some bytes, the end of input or a failure ends the line here; the
    // next fetch meets it again.
    if (more <= 0) break;
    count += more;
    if (!wholeLines) break;
  }
  source.next = 0;
  source.last = count - 1;
  if (count == 0 && source.endIsNoValue) {
    // An empty line stands for the end; the scan sees `ended` and stops there.
    source.ended = true;
    source.buffer[0] = kLineFeed;
    source.last = 0;
    return;
  }
  if (count == 0) fail(statement, errors::kEndOfInput);
  bool endsInLineFeed = source.buffer[count - 1] == kLineFeed;
  if (count < source.capacity && !endsInLineFeed) {
    source.buffer[count] = kLineFeed;
    source.last = count;
  }
  if (source.isConsole) {
    if (count == source.capacity && !endsInLineFeed && statement.runtime.console.inputIsTerminal) {
      fail(statement, errors::kConsoleLineTooLong);
    }
    if (source.watch != LineWatch::settled) watchLine(statement, 0);
    endConsoleRead(statement.runtime);
  }
}

// Refills the empty buffer.
void fetchBytes(Statement& statement) {
  keepLastBytes(statement.source);
  fillBuffer(statement, 0);
}

// A console line reached in a full buffer, its end not in it: the line is
// moved to the front and the buffer filled behind it, so that a line that
// fits in the buffer is always seen whole, however the reads were split.
void bringLineToFront(Statement& statement) {
  InputSource& source = statement.source;
  char before[2] = {static_cast<char>(byteAt(source, source.next - 2)),
                    static_cast<char>(byteAt(source, source.next - 1))};
  std::int32_t kept = source.last - source.next + 1;
  std::memmove(source.buffer, source.buffer + source.next, static_cast<std::size_t>(kept));
  source.before[0] = before[0];
  source.before[1] = before[1];
  fillBuffer(statement, kept);
}

unsigned char takeByte(Statement& statement) {
  InputSource& source = statement.source;
  if (source.next > source.last) fetchBytes(statement);
  if (source.isConsole && source.watch == LineWatch::unreached) {
    watchLine(statement, source.next);
    if (source.watch == LineWatch::pending && source.next > 0) bringLineToFront(statement);
  }
  auto byte = static_cast<unsigned char>(source.buffer[source.next++]);
  if (byte == kLineFeed) source.watch = LineWatch::unreached;
  return byte;
}

// Steps back over the byte just taken; a line feed is then still to come on
// a line whose end has been seen.
void putBack(Statement& statement) {
  InputSource& source = statement.source;
  if (source.buffer[--source.next] == kLineFeed) source.watch = LineWatch::settled;
}

// Takes bytes up to and including the next line feed, fetching as needed.
void skipLine(Statement& statement) {
  while (takeByte(statement) != kLineFeed) {
  }
}

bool isLineEnd(unsigned char byte) { return byte == kCarriageReturn || byte == kLineFeed; }
bool isBlank(unsigned char byte) { return byte == ' ' || byte == '\t'; }
bool isQuote(unsigned char byte) { return byte == '\'' || byte == '"'; }

// ---------------------------------------------------------------------------
// Scanning one value.

enum class ScanMode : std::uint8_t { plain, group, quoted };

struct ValueScan {
  ScanMode mode = ScanMode::plain;
  char text[kTextStore] = {};   // the first bytes of a plain or grouped value
  std::int32_t length = 0;      // bytes collected, also those beyond the store
  std::int64_t repeatLeft = 0;  // the last repeat count minus one
  bool endedAtLineEnd = false;
  IntegerScan number;  // the collected bytes read as an integer
};

// Counts one more byte of the value; the count stops short of overflowing.
void countByte(ValueScan& scan) {
  if (scan.length < INT32_MAX) ++scan.length;
}

void collect(ValueScan& scan, unsigned char byte) {
  if (scan.length < kTextStore) scan.text[scan.length] = static_cast<char>(byte);
  countByte(scan);
  addIntegerByte(scan.number, byte);
}

// An integer value longer than the text store that can no longer become an
// integer ends the statement at once with the error it would end with. A
// source of endless bytes without a line end (a device such as /dev/full in
// place of the high-score file) then stops the program instead of holding it
// for ever; a long run of digits still gets its true value.
void refuseHopelessInteger(Statement& statement, const ValueScan& scan) {
  if (!statement.integer || scan.length <= kTextStore) return;
  if (scan.mode != ScanMode::plain) fail(statement, errors::kQuotedInteger);
  if (scan.number.error != 0) fail(statement, scan.number.error);
}

// A repeat count ends with "*": the collected bytes are the count.
void takeRepeatCount(Statement& statement, ValueScan& scan) {
  if (scan.repeatLeft != 0) fail(statement, errors::kSecondRepeatCount);
  ParsedInteger count = finishInteger(scan.number);
  if (count.error != 0) fail(statement, count.error);
  if (count.value == 0) fail(statement, errors::kZeroRepeatCount);
  scan.repeatLeft = std::int64_t{count.value} - 1;
  scan.length = 0;
  scan.number = IntegerScan{};
}

// Collects a quoted value into the field, up to its width; the rest is
// counted only. A doubled quote stands for one quote byte.
void scanQuoted(Statement& statement, ValueScan& scan, unsigned char quote) {
  for (;;) {
    unsigned char byte = takeByte(statement);
    if (isLineEnd(byte)) {
      // The text goes on after the first byte of the next line.
      putBack(statement);
      skipLine(statement);
      if (statement.source.ended) return;
      takeByte(statement);
      continue;
    }
    if (byte == quote) {
      unsigned char following = takeByte(statement);
      if (following != quote) {
        if (following == kLineFeed) putBack(statement);
        return;
      }
    }
    if (statement.field != nullptr && scan.length < statement.width) {
      statement.field[scan.length] = static_cast<char>(byte);
    }
    countByte(scan);
    refuseHopelessInteger(statement, scan);
  }
}

// Scans one value: its bytes are collected in `scan`, or nothing is for a
// null value.
void scanValue(Statement& statement, ValueScan& scan) {
  for (;;) {
    unsigned char byte = takeByte(statement);
    bool group = scan.mode == ScanMode::group;
    if (isLineEnd(byte)) {
      putBack(statement);
      skipLine(statement);
      if (statement.source.ended) {
        // The end of input finishes whatever was collected; with nothing
        // collected it is a null value.
        scan.endedAtLineEnd = true;
        return;
      }
      if (group) continue;
      // The line end acts as a blank that also finished the line.
      if (scan.length == 0 && scan.repeatLeft == 0) continue;
      scan.endedAtLineEnd = true;
      return;
    }
    if (isBlank(byte)) {
      if (group || (scan.length == 0 && scan.repeatLeft == 0)) continue;
      return;
    }
    if (byte == '(' && scan.length == 0) {
      scan.mode = ScanMode::group;
      continue;
    }
    if (isQuote(byte) && scan.length == 0) {
      scan.mode = ScanMode::quoted;
      scanQuoted(statement, scan, byte);
      return;
    }
    if (byte == '*') {
      takeRepeatCount(statement, scan);
      continue;
    }
    if (byte == '/' || (byte == ',' && !group) || (byte == ')' && group)) return;
    collect(scan, byte);
    refuseHopelessInteger(statement, scan);
  }
}

// Before the scan: a console read has the owed line end written; a file
// read tells the channel that reading begins.
void beginStatement(Statement& statement) {
  if (statement.source.isConsole) {
    beginConsoleRead(statement.runtime);
  } else if (statement.source.channel != nullptr) {
    beginReading(statement.runtime, *statement.source.channel);
  }
}

// After the value is stored: the rest of its line is thrown away, unless the
// line end already ended the value.
void endStatement(Statement& statement, const ValueScan& scan) {
  if (!scan.endedAtLineEnd) skipLine(statement);
  // The line is taken, also when an earlier fetch had brought it.
  if (statement.source.isConsole) endConsoleRead(statement.runtime);
}

}  // namespace

void readInteger(Runtime& runtime, InputSource& source, std::int32_t& target) {
  Statement statement{runtime, source, nullptr, 0, true};
  beginStatement(statement);
  ValueScan scan;
  scanValue(statement, scan);
  if (scan.length > 0) {
    if (scan.mode != ScanMode::plain) fail(statement, errors::kQuotedInteger);
    ParsedInteger parsed = finishInteger(scan.number);
    if (parsed.error != 0) fail(statement, parsed.error);
    target = parsed.value;
  }
  endStatement(statement, scan);
}

void readText(Runtime& runtime, InputSource& source, char* target, std::int32_t width) {
  if (width < 0) width = 0;
  Statement statement{runtime, source, target, width};
  beginStatement(statement);
  ValueScan scan;
  scanValue(statement, scan);
  if (scan.length > 0) {
    // A quoted value is in the field already; a plain or grouped one is
    // copied from the store, cut to the width.
    std::int32_t filled = scan.length < width ? scan.length : width;
    if (scan.mode != ScanMode::quoted) {
      if (filled > kTextStore) filled = kTextStore;
      std::memcpy(target, scan.text, static_cast<std::size_t>(filled));
    }
    std::memset(target + filled, ' ', static_cast<std::size_t>(width - filled));
  }
  endStatement(statement, scan);
}

}  // namespace pakupaku
