// The error numbers of the run-time error stop, where they are raised.
#pragma once

#include <cstdint>

namespace pakupaku::errors {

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

// File channels.
inline constexpr std::int32_t kInvalidName = 6412;
inline constexpr std::int32_t kAlreadyConnected = 6413;
inline constexpr std::int32_t kOpenAccessDenied = 6414;
inline constexpr std::int32_t kFileExists = 6415;
inline constexpr std::int32_t kFileNotFound = 6416;
inline constexpr std::int32_t kTooManyOpenFiles = 6417;
inline constexpr std::int32_t kNoFreeChannel = 6418;
// Raised by a console write that the platform refuses with Failure::accessDenied; the report then
// names WRITE(CON).
inline constexpr std::int32_t kWriteAccessDenied = 6421;
// Raised by a console write that finds the device full; the stop tests also raise it while exit
// steps run, where it ends them with the status of the first stop.
inline constexpr std::int32_t kDeviceFull = 6422;
// The stop tests report it with StatementKind::none, so its report names no statement and no
// source.
inline constexpr std::int32_t kOutOfMemory = 6700;

}  // namespace pakupaku::errors
