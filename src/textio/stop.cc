/*
 * Ends the program in one of two ways. A normal stop ends any open console line, writes the stop
 * line to standard output and exits with status 0. A run-time error writes a report to standard
 * error and exits with status 1; the report gives the error number, the statement kind and its
 * source name, and a message looked up by number. Both paths finish in runExitSteps.
 */
#include "textio/stop.h"

#include <charconv>
#include <cstring>

#include "files/channel.h"
#include "textio/error_numbers.h"
#include "textio/io.h"
#include "textio/record.h"

namespace pakupaku {
namespace {

constexpr std::string_view kStopLine = "Stop - Program terminated.\r\n";

struct Message {
  std::int32_t errorNumber;
  std::string_view text;
};

// errorMessage searches this table in order, so if a number appeared twice, its first text would
// win.
constexpr Message kMessages[] = {
    {errors::kIntegerOverflow, "integer value out of range"},
    {errors::kInvalidInteger, "character not allowed in an integer value"},
    {errors::kSecondRadixSign, "more than one radix sign in an integer value"},
    {errors::kInvalidRadix, "radix outside 2 to 36"},
    {errors::kConsoleLineTooLong, "input line longer than the console buffer"},
    {errors::kReadFailed, "input could not be read"},
    {errors::kEndOfInput, "end of input"},
    {errors::kZeroRepeatCount, "repeat count of zero"},
    {errors::kSecondRepeatCount, "more than one repeat count for a value"},
    {errors::kQuotedInteger, "quoted or parenthesised value where an integer was expected"},
    {errors::kInvalidName, "file name or open argument not valid"},
    {errors::kAlreadyConnected, "file already open on another channel"},
    {errors::kOpenAccessDenied, "access to the file denied"},
    {errors::kFileExists, "file already exists"},
    {errors::kFileNotFound, "file or path not found"},
    {errors::kTooManyOpenFiles, "too many files open"},
    {errors::kNoFreeChannel, "no free channel"},
    {errors::kWriteAccessDenied, "write refused: access denied"},
    {errors::kDeviceFull, "no space left on the device"},
    {errors::kOutOfMemory, "no memory for a new channel"},
};

// Gives the text that goes between the error number and the source name; StatementKind::none gets
// an empty view, but runtimeErrorStop handles none itself.
std::string_view kindText(StatementKind kind) {
  switch (kind) {
    case StatementKind::read:
      return ": READ(";
    case StatementKind::write:
      return ": WRITE(";
    case StatementKind::open:
      return ": OPEN(";
    case StatementKind::close:
      return ": CLOSE(";
    case StatementKind::none:
      break;
  }
  return {};
}

// A report assembled in a fixed buffer; what does not fit is dropped.
class Report {
 public:
  void add(std::string_view bytes) {
    // Takes only what still fits in the 512 bytes; once the buffer is full, take is 0 and nothing
    // more is copied.
    std::size_t take = std::min(bytes.size(), sizeof bytes_ - length_);
    std::memcpy(bytes_ + length_, bytes.data(), take);
    length_ += take;
  }
  const char* data() const { return bytes_; }
  std::int32_t size() const { return static_cast<std::int32_t>(length_); }

 private:
  char bytes_[512] = {};
  std::size_t length_ = 0;
};

// Closes what is still open and ends the console line; then the process ends.
[[noreturn]] void runExitSteps(Io& io, int status) {
  // This flag is set before channels are closed, so a failure while closing makes runtimeErrorStop
  // exit at once with this status instead of starting the exit steps again.
  io.exiting = true;
  io.exitStatus = status;
  closeAllChannels(io);
  if (io.console.lineOpen) writeConsoleLineEnd(io);
  io.platform.exitProcess(status);
}

}  // namespace

std::string_view errorMessage(std::int32_t errorNumber) {
  for (const Message& message : kMessages) {
    if (message.errorNumber == errorNumber) return message.text;
  }
  // Any number missing from the table still gets a message.
  return "run-time error";
}

void programStop(Io& io) {
  // Ends the open console line so the stop line starts on a line of its own.
  if (io.console.lineOpen) writeConsoleLineEnd(io);
  io.platform.writeStandard(StandardStream::output, kStopLine.data(),
                            static_cast<std::int32_t>(kStopLine.size()));
  runExitSteps(io, 0);
}

void runtimeErrorStop(Io& io, std::int32_t errorNumber, StatementKind kind,
                      std::string_view sourceName) {
  std::string_view message = errorMessage(errorNumber);
  Report report;
  report.add("\r\nrun-time error F");
  // Twelve bytes hold any int32 in decimal: ten digits, a minus sign and one spare.
  char digits[12];
  auto converted = std::to_chars(digits, digits + sizeof digits, errorNumber);
  report.add(std::string_view(digits, static_cast<std::size_t>(converted.ptr - digits)));
  // For example, error 6501 on READ of source CON gives "\r\nrun-time error F6501: READ(CON)\r\n-
  // end of input\r\n".
  if (kind == StatementKind::none) {
    report.add("\r\n- ");
  } else {
    report.add(kindText(kind));
    report.add(sourceName);
    report.add(message.empty() ? ")\r\n" : ")\r\n- ");
  }
  report.add(message);
  report.add("\r\n");
  io.platform.writeStandard(StandardStream::error, report.data(), report.size());
  // A failure while the exit steps run ends them at once, with the status of
  // the stop that began them.
  if (io.exiting) io.platform.exitProcess(io.exitStatus);
  runExitSteps(io, 1);
}

}  // namespace pakupaku
