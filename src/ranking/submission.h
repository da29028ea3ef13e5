// What a player sends to enter the ranking, and its check: a record is
// replayed by the game's own code and ranks the best score its game showed,
// keyed by the game's identity; a saved high-score page, or a score with its
// password, is checked as `--verify` checks it and makes a claim, keyed by
// its name and score. Either the entry to keep comes back, or the words that
// say why there is none.
#pragma once

#include <optional>
#include <string>

#include "ranking/store.h"

namespace pakupaku::ranking {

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
