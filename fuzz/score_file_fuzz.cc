// Fuzz target: arbitrary bytes as score.dat, loaded as at start-up. The load
// either takes a best score or stops the program; the file is never changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/score_file.h"
#include "platform/fake_platform.h"
#include "runtime/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pakupaku;
  FakePlatform fake;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fake.files["score.dat"].bytes = bytes;
  Runtime runtime(fake);
  GameState state;
  try {
    loadHighScore(runtime, state);
  } catch (const ProcessExit&) {
  }
  if (fake.files["score.dat"].bytes != bytes || fake.openCount() != 0) std::abort();
  return 0;
}
