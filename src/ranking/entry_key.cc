#include "ranking/entry_key.h"

#include "game/replay.h"

namespace pakupaku::ranking {

std::string claimKey(std::string_view name, std::int32_t score) {
  // The score's digits end at the line feed, which no name holds.
  std::string key = std::to_string(score);
  key += '\n';
  key.append(name);
  return key;
}

std::string recordKey(std::string_view record) {
  const ReplayResult replay = replayRecord(record);
  if (replay.status == ReplayStatus::cleared && !replay.identity.empty()) return replay.identity;
  // An identity begins with a population's number, 0 to 4.
  std::string key(1, '\xff');
  key.append(record);
  return key;
}

}  // namespace pakupaku::ranking
