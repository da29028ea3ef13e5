// Fuzz target: arbitrary bytes as a game's record, replayed. The replay always
// ends; a record it takes comes to an outcome, and a cleared game's best score
// carries the password the game's builder gives it and a date of the
// calendar. The screens hand over, in order, the bytes the game read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/replay.h"
#include "game/verify.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pakupaku;
  const std::string_view record(reinterpret_cast<const char*>(data), size);
  const ReplayResult result = replayRecord(record, true);
  if (result.line.empty()) std::abort();
  if (result.status == ReplayStatus::badRecord) return 0;
  // What the reads took is the input that follows the header's line.
  std::string typed;
  for (const ReplayScreen& screen : result.screens) typed += screen.typed;
  if (!record.substr(record.find('\n') + 1).starts_with(typed)) std::abort();
  if (result.status != ReplayStatus::cleared) return 0;
  if (result.password != passwordOf(result.score)) std::abort();
  if (result.year < 1 || result.month < 1 || result.month > 12 || result.week < 1 ||
      result.week > 4) {
    std::abort();
  }
  return 0;
}
