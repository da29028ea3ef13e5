/*
 * Keeps one table of run-time errors, each with its number, the kind of statement that meets it
 * and its message, and answers lookups against it. errorTable hands out the whole table as a span,
 * and errorMessage finds a number's message by a linear scan. errorNumberFor turns a platform
 * Failure met by a statement into an error number by switching on kind and cause alone, without
 * reading the table.
 */
#include "runtime/errors.h"

namespace pakupaku {
namespace {

// Entries run in ascending number order, and the test compares them position by position in that
// order, so a new error goes in at its place in both lists. kOutOfMemory carries kind none because
// no statement meets it.
constexpr ErrorInfo kErrorTable[] = {
    {errors::kIntegerOverflow, StatementKind::read, "integer value out of range"},
    {errors::kInvalidInteger, StatementKind::read, "character not allowed in an integer value"},
    {errors::kSecondRadixSign, StatementKind::read, "more than one radix sign in an integer value"},
    {errors::kInvalidRadix, StatementKind::read, "radix outside 2 to 36"},
    {errors::kConsoleLineTooLong, StatementKind::read, "input line longer than the console buffer"},
    {errors::kInvalidName, StatementKind::open, "file name or open argument not valid"},
    {errors::kAlreadyConnected, StatementKind::open, "file already open on another channel"},
    {errors::kOpenAccessDenied, StatementKind::open, "access to the file denied"},
    {errors::kFileExists, StatementKind::open, "file already exists"},
    {errors::kFileNotFound, StatementKind::open, "file or path not found"},
    {errors::kTooManyOpenFiles, StatementKind::open, "too many files open"},
    {errors::kNoFreeChannel, StatementKind::open, "no free channel"},
    {errors::kWriteAccessDenied, StatementKind::write, "write refused: access denied"},
    {errors::kDeviceFull, StatementKind::write, "no space left on the device"},
    {errors::kReadFailed, StatementKind::read, "input could not be read"},
    {errors::kEndOfInput, StatementKind::read, "end of input"},
    {errors::kZeroRepeatCount, StatementKind::read, "repeat count of zero"},
    {errors::kSecondRepeatCount, StatementKind::read, "more than one repeat count for a value"},
    {errors::kQuotedInteger, StatementKind::read,
     "quoted or parenthesised value where an integer was expected"},
    {errors::kOutOfMemory, StatementKind::none, "no memory for a new channel"},
};

}  // namespace

std::span<const ErrorInfo> errorTable() { return kErrorTable; }

std::string_view errorMessage(std::int32_t errorNumber) {
  // The scan runs first to last and returns the first entry with the number.
  for (const ErrorInfo& error : kErrorTable) {
    if (error.number == errorNumber) return error.message;
  }
  // A number missing from the table gets this general message rather than an empty one, so 6999
  // yields "run-time error".
  return "run-time error";
}

// Only an open tells causes apart; a read gives kReadFailed whatever the cause.
std::int32_t errorNumberFor(StatementKind kind, Failure cause) {
  switch (kind) {
    case StatementKind::open:
      switch (cause) {
        case Failure::exists:
          return errors::kFileExists;
        case Failure::notFound:
          return errors::kFileNotFound;
        case Failure::accessDenied:
          return errors::kOpenAccessDenied;
        case Failure::tooManyFiles:
          return errors::kTooManyOpenFiles;
        // Invalid, deviceFull, other and any other cause not named above give 6412 for an open.
        default:
          return errors::kInvalidName;
      }
    case StatementKind::read:
      return errors::kReadFailed;
    case StatementKind::write:
    case StatementKind::close:
    // Write, close and none leave the switch here and share the choice on the last line.
    case StatementKind::none:
      break;
  }
  // DeviceFull gives 6422; every other cause, accessDenied and other included, gives 6421.
  return cause == Failure::deviceFull ? errors::kDeviceFull : errors::kWriteAccessDenied;
}

}  // namespace pakupaku
