// Fuzz target: arbitrary bytes as score.dat, loaded as at start-up. The load
// either takes a best score or stops the program; the file is never changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/high_score.h"
#include "platform/fake_platform.h"
#include "textio/io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pakupaku;
  FakePlatform fake;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fake.files["score.dat"].bytes = bytes;
  Io io(fake);
  GameState state;
  try {
    loadHighScore(io, state);
  } catch (const ProcessExit&) {
  }
  if (fake.files["score.dat"].bytes != bytes || fake.openCount() != 0) std::abort();
  return 0;
}
