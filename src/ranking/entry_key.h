// The key that makes two entries one: a replayed record's game identity (what
// the game did, from the replay), or a claim's name with its score. Every
// store keeps one entry a key on each board, and bars the keys of the
// entries the host removed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pakupaku::ranking {

// The key of a claim: the same name with the same score is one claim.
std::string claimKey(std::string_view name, std::int32_t score);

// The key of a replayed entry's record, for an entry kept before its key
// was: the game's identity, or, for a record that no longer replays to a
// cleared game, its bytes behind a mark no identity begins with.
std::string recordKey(std::string_view record);

}  // namespace pakupaku::ranking
