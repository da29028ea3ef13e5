#include "ranking/enter.h"

#include <malloc.h>

#include <chrono>
#include <cstddef>

#include "ranking/calendar.h"
#include "ranking/entry_text.h"
#include "ranking/html.h"
#include "ranking/json.h"
#include "ranking/names.h"
#include "ranking/reply.h"

namespace pakupaku::ranking {

// The submission a form holds: a name, then a record file, a page file, or a
// score and a password.
std::optional<Submission> submissionOfForm(const Request& request, std::string& fault) {
  auto field = [&](const char* name) -> std::optional<std::string_view> {
    if (fieldCount(request.form, name) != 1) return std::nullopt;
    return fieldOf(request.form, name);
  };
  Submission submission;
  const auto name = field("name");
  if (!name) {
    fault = "the form has no name";
    return std::nullopt;
  }
  submission.name = *name;
  const auto record = field("record");
  const auto page = field("page");
  const auto score = field("score");
  const auto password = field("password");
  if (record.has_value() + page.has_value() + (score || password) != 1) {
    fault = "the form gives one of a record, a page, or a score with its password";
    return std::nullopt;
  }
  if (record || page) {
    submission.kind = record ? Submission::Kind::record : Submission::Kind::page;
    submission.bytes = record ? *record : *page;
  } else {
    if (!score || !password) {
      fault = "the form gives a score without its password, or a password without its score";
      return std::nullopt;
    }
    submission.kind = Submission::Kind::scoreAndPassword;
    submission.score = *score;
    submission.password = *password;
  }
  return submission;
}

// The address an entry counts against: the peer's own, or, behind a trusted
// proxy, the last address of X-Forwarded-For, which that proxy appended (any
// before it came from the client, who may have made them up). A request
// without the header counts against the peer.
std::string clientAddress(const Request& request, bool trustProxy) {
  const char* const kForwarded = "X-Forwarded-For";
  if (!trustProxy || headerCount(request, kForwarded) == 0) return request.peer;
  const std::string_view list = headersOf(request, kForwarded).back();
  const std::size_t comma = list.rfind(',');
  const std::string_view last = comma == std::string_view::npos ? list : list.substr(comma + 1);
  const std::size_t first = last.find_first_not_of(" \t");
  if (first == std::string_view::npos) return request.peer;
  return std::string(last.substr(first, last.find_last_not_of(" \t") + 1 - first));
}

namespace {

// The memory the C library's arenas may keep free after a replay.
constexpr std::size_t kKeptFreeMemory = 8 * 1024 * 1024;

// The answer a replay of `record` would end in when the store holds an entry
// with these very bytes as its record: that game, entered before (a record
// that differs in any byte is another record, and is replayed). Nothing when
// the store cannot tell, or holds no such entry on a board.
std::optional<Added> enteredBefore(Store& store, const std::string& record) {
  const std::optional<std::int64_t> id = store.entryWithRecord(record);
  if (!id) return std::nullopt;
  std::optional<Entry> entry = store.find(*id);
  if (!entry || !entry->listed || entry->record != record) return std::nullopt;
  Added added;
  added.entry = std::move(*entry);
  added.existing = true;
  return added;
}

}  // namespace

Response enter(Ranking& ranking, const Request& request) {
  auto refuse = [&](int status, const std::string& words, const Entry* entry = nullptr) {
    ranking.log.refused(status, words);
    return refusal(ranking.frame, request, status, words, entry);
  };
  const std::int64_t wait =
      ranking.limit.admit(clientAddress(request, ranking.trustProxy), RateLimit::Clock::now());
  if (wait > 0) {
    Response response = refuse(status::kTooMany,
                               "too many entries from this address in a minute; try "
                               "again in " +
                                   std::to_string(wait) + " seconds");
    setHeader(response, "Retry-After", std::to_string(wait));
    return response;
  }
  std::string fault;
  std::optional<Submission> submission;
  if (isForm(request)) {
    submission = submissionOfForm(request, fault);
  } else {
    JsonSubmission read = submissionOfJson(request.body);
    submission = std::move(read.submission);
    fault = std::move(read.fault);
  }
  if (!submission) return refuse(status::kBadRequest, fault);
  auto conflict = [&](const Added& added) -> std::optional<Response> {
    const std::optional<std::string> words =
        conflictWords(added, submission->kind == Submission::Kind::record ? Proof::replayed
                                                                          : Proof::passwordOnly);
    if (!words) return std::nullopt;
    return refuse(status::kConflict, *words, added.existing ? &added.entry : nullptr);
  };
  // A record is replayed in its turn, unless the store has it already: the
  // name is checked first, as the replay's check would.
  std::optional<Turns::Turn> turn;
  if (submission->kind == Submission::Kind::record) {
    const CheckedName name = checkName(submission->name);
    if (!name.name) return refuse(status::kUnprocessable, name.fault);
    if (const std::optional<Added> known = enteredBefore(ranking.store, submission->bytes)) {
      return *conflict(*known);
    }
    turn = ranking.replays.take(kSubmissionReplayWait);
    if (!turn) {
      ranking.log.refused(status::kUnavailable, busyWords());
      ranking.log.busy(Work::submission);
      return busyRefusal(ranking.frame, request);
    }
    // Entered while this one waited for its turn.
    if (turn->waited()) {
      if (const std::optional<Added> known = enteredBefore(ranking.store, submission->bytes)) {
        return *conflict(*known);
      }
    }
  }
  const auto checking = std::chrono::steady_clock::now();
  const Checked checked = checkSubmission(*submission);
  if (submission->kind == Submission::Kind::record) {
    ranking.log.replayed(std::chrono::steady_clock::now() - checking);
  }
  if (turn) {
    turn.reset();
    // A long replay leaves much memory free in this thread's arena: it goes
    // back to the system, rather than stay with whichever thread replayed.
    // What a short one leaves is kept for the next (giving it back and
    // taking it again costs more than the replay).
    if (mallinfo2().fordblks > kKeptFreeMemory) malloc_trim(0);
  }
  if (!checked.entry) return refuse(status::kUnprocessable, checked.refusal);
  const Added added = ranking.store.add(*checked.entry, secondsNow());
  // The board's kept answers are let go before the entry is acknowledged,
  // so the client's next read here shows it.
  if (ranking.watch != nullptr && added.barredAs == 0) {
    ranking.watch->entered(added.entry.proof, added.generation);
  }
  if (std::optional<Response> refused = conflict(added)) return std::move(*refused);
  Response response = wantsJson(request)
                          ? sendJson(status::kCreated, entryJson(added.entry))
                          : sendHtml(status::kCreated, answerHtml(ranking.frame, {}, &added.entry));
  // Its next read, on whichever server, shows the entry (board_watch.h).
  if (added.generation > 0) {
    setHeader(response, "Set-Cookie", seenCookie(added.entry.proof, added.generation));
  }
  return response;
}

}  // namespace pakupaku::ranking
