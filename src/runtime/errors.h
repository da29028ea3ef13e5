// The errors that end the program through the run-time error stop: each
// error's number, the kind of statement that meets it and its one-line
// message live in one table (errors.cc), and a platform failure becomes an
// error number in one function.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace pakupaku {

// The kind of statement that met an error, named in its report.
enum class StatementKind : std::uint8_t { read, write, open, close, none };

namespace errors {

// Value input.
inline constexpr std::int32_t kIntegerOverflow = 6100;
inline constexpr std::int32_t kInvalidInteger = 6101;
inline constexpr std::int32_t kSecondRadixSign = 6302;
inline constexpr std::int32_t kInvalidRadix = 6303;
inline constexpr std::int32_t kConsoleLineTooLong = 6407;
inline constexpr std::int32_t kReadFailed = 6500;
inline constexpr std::int32_t kEndOfInput = 6501;
inline constexpr std::int32_t kZeroRepeatCount = 6502;
inline constexpr std::int32_t kSecondRepeatCount = 6503;
inline constexpr std::int32_t kQuotedInteger = 6504;

// File channels and record output.
inline constexpr std::int32_t kInvalidName = 6412;
inline constexpr std::int32_t kAlreadyConnected = 6413;
inline constexpr std::int32_t kOpenAccessDenied = 6414;
inline constexpr std::int32_t kFileExists = 6415;
inline constexpr std::int32_t kFileNotFound = 6416;
inline constexpr std::int32_t kTooManyOpenFiles = 6417;
inline constexpr std::int32_t kNoFreeChannel = 6418;
inline constexpr std::int32_t kWriteAccessDenied = 6421;
inline constexpr std::int32_t kDeviceFull = 6422;
inline constexpr std::int32_t kOutOfMemory = 6700;

}  // namespace errors

struct ErrorInfo {
  std::int32_t number;
  StatementKind kind;  // the statement that meets it; write errors meet CLOSE too
  std::string_view message;
};

// Every error the program can raise, in the order of their numbers.
std::span<const ErrorInfo> errorTable();

// The one-line message shown for an error number.
std::string_view errorMessage(std::int32_t errorNumber);

// The error number for a platform failure met by a statement of that kind:
// an open's cause picks among the open errors (a cause an open does not tell
// apart counts as a refused name or argument); a read fails with the read
// error; a write or close fails with the full device or, for any other cause,
// with the refused write.
std::int32_t errorNumberFor(StatementKind kind, Failure cause);

}  // namespace pakupaku
