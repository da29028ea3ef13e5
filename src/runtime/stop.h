// The two ways the program ends: the program stop (the stop line, status 0)
// and the run-time error stop (a report on standard error, status 1). Both
// then run the exit steps: close the open file channels, end the console line.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/errors.h"

namespace pakupaku {

struct Runtime;

// Ends the program normally. Does not return.
[[noreturn]] void programStop(Runtime& runtime);

// Reports the error on standard error and ends the program with status 1.
// `sourceName` is ignored for StatementKind::none. Does not return.
[[noreturn]] void runtimeErrorStop(Runtime& runtime, std::int32_t errorNumber, StatementKind kind,
                                   std::string_view sourceName);

}  // namespace pakupaku
