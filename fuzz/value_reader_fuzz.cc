// Fuzz target: arbitrary bytes as console input to the value reader, integer
// and text statements taking turns until the input ends or a value stops the
// program. The first byte's low bit says whether standard input is a
// terminal. From a pipe the same bytes are read a second time in short reads
// (of 1 to 8 bytes, by the first byte's next bits), as a writer that pauses
// would send them: both runs must read the same values and stop alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "runtime/input.h"
#include "runtime/runtime.h"

namespace {

struct Outcome {
  std::vector<std::int32_t> integers;
  std::string texts;
  std::string error;
  int status = -1;
  bool operator==(const Outcome&) const = default;
};

Outcome readAll(const std::string& input, bool terminal, std::optional<std::int32_t> piece) {
  using namespace pakupaku;
  FakePlatform fake;
  fake.terminalInput = terminal;
  fake.input = input;
  fake.shortRead = piece;
  Runtime runtime(fake);
  Outcome outcome;
  std::int32_t value = 0;
  char text[10] = {};
  try {
    for (int statement = 0;; ++statement) {
      if (statement % 2 == 0) {
        readInteger(runtime, runtime.consoleInput, value);
        outcome.integers.push_back(value);
      } else {
        readText(runtime, runtime.consoleInput, text, sizeof text);
        outcome.texts.append(text, sizeof text);
      }
    }
  } catch (const ProcessExit& exit) {
    // Every input ends this way: at its end, or at a value that cannot be read.
    outcome.status = exit.status;
  }
  outcome.error = fake.error;
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bool terminal = (data[0] & 1) != 0;
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  Outcome whole = readAll(input, terminal, std::nullopt);
  if (!terminal) {
    std::int32_t piece = ((data[0] >> 1) & 7) + 1;
    if (!(readAll(input, terminal, piece) == whole)) std::abort();
  }
  return 0;
}
