// The check of a submission, by the game's replay and its score check.
#include "ranking/submission.h"

#include "game/replay.h"
#include "game/verify.h"
#include "ranking/entry_key.h"
#include "ranking/names.h"

namespace pakupaku::ranking {
namespace {

// A result with no entry, whose refusal carries these words.
Checked refused(std::string words) { return {std::nullopt, std::move(words)}; }

// Only a record whose replay reached the goal yields an entry; its score and date come from the
// replay, and it is keyed by the game's identity, not by name and score.
Checked ofRecord(const std::string& name, const std::string& record) {
  const ReplayResult replay = replayRecord(record);
  switch (replay.status) {
    case ReplayStatus::cleared:
      break;
    case ReplayStatus::neverCleared:
      return refused("the record's game never reached the goal, so it has no score to enter (" +
                     replay.line + ")");
    case ReplayStatus::badRecord:
      return refused("the record cannot be replayed: " + replay.line);
  }
  NewEntry entry;
  entry.name = name;
  entry.score = replay.score;
  entry.year = replay.year;
  entry.month = replay.month;
  entry.week = replay.week;
  entry.password = replay.password;
  entry.proof = Proof::replayed;
  entry.record = record;
  entry.key = replay.identity;
  return {std::move(entry), {}};
}

// Past the switch only on a match, where the score and password texts are then read without a
// further check; the entry gets no date here.
Checked ofScore(const std::string& name, std::string_view score, std::string_view password) {
  const CheckResult result = checkScore(score, password);
  switch (result.status) {
    case CheckStatus::match:
      break;
    case CheckStatus::noMatch:
      return refused("the password does not match the score: " + result.line);
    case CheckStatus::usageError:
      return refused(result.line);
  }
  NewEntry entry;
  entry.name = name;
  entry.score = *scoreFromText(score);
  entry.password = *passwordFromText(password);
  entry.proof = Proof::passwordOnly;
  entry.key = claimKey(entry.name, entry.score);
  return {std::move(entry), {}};
}

// The calendar date a page states, when it states a whole one that a game
// can reach; like the page's score, only the password vouches for it.
void takeDate(const PageFields& fields, NewEntry& entry) {
  const std::optional<std::int32_t> year = scoreFromText(fields.year);
  const std::optional<std::int32_t> month = scoreFromText(fields.month);
  const std::optional<std::int32_t> week = scoreFromText(fields.week);
  // A field that does not read as a number, or a date such as year 0, month 13 or week 5, leaves
  // the entry's date as it was.
  if (!year || !month || !week || *year < 1 || *month < 1 || *month > 12 || *week < 1 ||
      *week > 4) {
    return;
  }
  entry.year = *year;
  entry.month = *month;
  entry.week = *week;
}

}  // namespace

Checked checkSubmission(const Submission& submission) {
  const CheckedName checkedName = checkName(submission.name);
  // The name is checked first, so a bad name is refused before any replay or score check.
  if (!checkedName.name) return refused(checkedName.fault);
  const std::string& name = *checkedName.name;
  switch (submission.kind) {
    case Submission::Kind::record:
      return ofRecord(name, submission.bytes);
    case Submission::Kind::page: {
      const PageFields fields = fieldsOfPage(submission.bytes);
      // A file that cannot be read as a high-score page is refused with the fault its reader gave.
      if (fields.fault) {
        return refused(std::string("the file is not a high-score page: ") + fields.fault);
      }
      Checked checked = ofScore(name, fields.score, fields.password);
      // A refused page carries no date; only an entry gets one.
      if (checked.entry) takeDate(fields, *checked.entry);
      return checked;
    }
    case Submission::Kind::scoreAndPassword:
      return ofScore(name, submission.score, submission.password);
  }
  // Reached only for a kind that is none of the three listed ones.
  return refused("nothing to enter");
}

}  // namespace pakupaku::ranking
