// What a player sends to enter the ranking, and its check: a record is
// replayed by the game's own code and ranks the best score its game showed,
// keyed by the game's identity; a saved high-score page, or a score with its
// password, is checked as `--verify` checks it and makes a claim, keyed by
// its name and score. Either the entry to keep comes back, or the words that
// say why there is none.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "ranking/store.h"

namespace pakupaku::ranking {

// Submitted records replayed at once, apart from the game pages' replays
// (kGameReplays): a replay takes a core and its memory while it runs, and
// more at once than the machine has cores finish no sooner.
inline constexpr int kSubmissionReplays = 2;

// Submitted records that may wait for a turn to be replayed; one beyond
// them is answered 503 at once, so waiting entries never hold every thread
// that answers requests.
inline constexpr int kSubmissionsWaiting = 16;

// How long a submitted record waits for its turn to be replayed, then 503.
inline constexpr std::chrono::seconds kSubmissionReplayWait{5};

struct Submission {
  enum class Kind { record, page, scoreAndPassword };
  Kind kind = Kind::record;
  std::string name;
  std::string bytes;  // the record's or the page's bytes
  std::string score;  // the score and password as typed
  std::string password;
};

struct Checked {
  std::optional<NewEntry> entry;
  std::string refusal;  // why there is no entry
};

Checked checkSubmission(const Submission& submission);

}  // namespace pakupaku::ranking
