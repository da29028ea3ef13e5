// Fuzz target: arbitrary bytes as console input to the value reader, integer
// and text statements taking turns until the input ends or a value stops the
// program. The first byte says whether standard input is a terminal.
#include <cstddef>
#include <cstdint>

#include "platform/fake_platform.h"
#include "runtime/input.h"
#include "runtime/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pakupaku;
  if (size == 0) return 0;
  FakePlatform fake;
  fake.terminalInput = (data[0] & 1) != 0;
  fake.input.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  Runtime runtime(fake);
  std::int32_t value = 0;
  char text[10];
  try {
    for (int statement = 0;; ++statement) {
      if (statement % 2 == 0) {
        readInteger(runtime, runtime.consoleInput, value);
      } else {
        readText(runtime, runtime.consoleInput, text, sizeof text);
      }
    }
  } catch (const ProcessExit&) {
    // Every input ends this way: at its end, or at a value that cannot be read.
  }
  return 0;
}
