// The listing reads a page from an index whatever the number of entries:
// pages go by keyset (the entries just after, or before, a known score and
// id), in two index ranges (the rest of that score's ties, then the scores
// beyond), never by an offset. A rank is 1 + the number of higher scores on
// the board, read in the same statement as the page: the entries above the
// page's top score from the counts kept at four grains (each score, then
// buckets of 2^8, 2^16 and 2^24 scores), so that it sums at most 255 rows of
// each grain however many scores stand above; then a running sum over the
// page's own scores, whose counts are few because a page is contiguous and
// empty counts are deleted.
#include "ranking/sql_store.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "ranking/calendar.h"

namespace pakupaku::ranking {
namespace {

#define PAKUPAKU_ENTRY_COLUMNS "id, name, score, year, month, week, password, proof, entered, board"

// One index range of a board whose entries meet CONDITION. The lowest score
// ($1) bounds a range of scores; a place's ties are kept or left out whole
// (bounding their score by it too would lead SQLite to walk the range).
#define PAKUPAKU_PART(CONDITION, RANGE, ORDER)                                                   \
  "SELECT * FROM (SELECT " PAKUPAKU_ENTRY_COLUMNS " FROM entries WHERE " CONDITION " AND " RANGE \
  " ORDER BY " ORDER " LIMIT $2) AS part"

// The entries of board BOARD and month MONTH (0 for all time) whose score is
// above SCORE: those of its own bucket of 2^8 scores counted score by score,
// then those of its bucket of 2^16 by buckets of 2^8, of its bucket of 2^24
// by buckets of 2^16, and the rest by buckets of 2^24. A bucket is the score
// shifted right by its grain (rounding down, below zero too), so each range
// holds at most 255 rows.
#define PAKUPAKU_SUM_OF(TABLE, RANGE) \
  "(SELECT coalesce(sum(entries), 0) FROM " TABLE " WHERE " RANGE ")"
#define PAKUPAKU_BUCKETS(GRAIN, BOARD, MONTH, SCORE, WITHIN)                         \
  PAKUPAKU_SUM_OF("score_buckets",                                                   \
                  "board = " BOARD " AND board_month = " MONTH " AND grain = " GRAIN \
                  " AND bucket > ((" SCORE ") >> " GRAIN ")" WITHIN)
#define PAKUPAKU_ABOVE(BOARD, MONTH, SCORE) \
  "(" PAKUPAKU_SUM_OF("score_counts", "board = " BOARD " AND board_month = " MONTH             \
                                      " AND score > (" SCORE ") AND score <= (((" SCORE        \
                                      ") >> 8) << 8) + 255")                                   \
  " + " PAKUPAKU_BUCKETS("8", BOARD, MONTH, SCORE,                                             \
                         " AND bucket <= (((" SCORE ") >> 16) << 8) + 255")                    \
  " + " PAKUPAKU_BUCKETS("16", BOARD, MONTH, SCORE,                                            \
                         " AND bucket <= (((" SCORE ") >> 24) << 8) + 255")                    \
  " + " PAKUPAKU_BUCKETS("24", BOARD, MONTH, SCORE, "") ")"

// The page (going down after the place, or up before it), then the rank of
// each of its scores, and the page in rank order with its ranks.
#define PAKUPAKU_RANKED(PAGE) \
  "WITH page AS (" PAGE "), top AS (SELECT max(score) AS score FROM page), "                   \
  "ranks AS (SELECT score, 1 + (SELECT " PAKUPAKU_ABOVE("$6", "$5", "top.score")               \
  " FROM top) + coalesce(sum(entries) OVER (ORDER BY score DESC ROWS BETWEEN UNBOUNDED "       \
  "PRECEDING AND 1 PRECEDING), 0) AS rank FROM score_counts WHERE board = $6 AND board_month " \
  "= $5 AND score >= (SELECT min(score) FROM page) AND score <= (SELECT score FROM top)) "     \
  "SELECT page.*, ranks.rank FROM page JOIN ranks ON ranks.score = page.score "                \
  "ORDER BY page.score DESC, page.id"
// The place's remaining ties (their ids beyond it, by TIE_ORDER), then the
// scores beyond it (by ORDER), the nearest first.
// clang-format off
#define PAKUPAKU_PAGE(CONDITION, TIES, BEYOND, TIE_ORDER, ORDER)                       \
  PAKUPAKU_RANKED(                                                                     \
      PAKUPAKU_PART(CONDITION, "score = $3 AND id " TIES " $4 AND $3 >= $1", TIE_ORDER) \
      " UNION ALL "                                                                    \
      PAKUPAKU_PART(CONDITION, "score " BEYOND " $3 AND score >= $1", ORDER)           \
      " ORDER BY " ORDER " LIMIT $2")
// clang-format on
#define PAKUPAKU_AFTER(CONDITION) PAKUPAKU_PAGE(CONDITION, ">", "<", "id", "score DESC, id")
#define PAKUPAKU_BEFORE(CONDITION) PAKUPAKU_PAGE(CONDITION, "<", ">", "id DESC", "score, id DESC")
#define PAKUPAKU_BOARD "board = $6"
#define PAKUPAKU_MONTH "board = $6 AND entered_month = $5"

constexpr StatementText kStatements[] = {
    {Statement::boardAfter, "board after", PAKUPAKU_AFTER(PAKUPAKU_BOARD)},
    {Statement::boardBefore, "board before", PAKUPAKU_BEFORE(PAKUPAKU_BOARD)},
    {Statement::monthAfter, "month after", PAKUPAKU_AFTER(PAKUPAKU_MONTH)},
    {Statement::monthBefore, "month before", PAKUPAKU_BEFORE(PAKUPAKU_MONTH)},
    {Statement::find, "find",
     "SELECT " PAKUPAKU_ENTRY_COLUMNS
     ", record, game_key, CASE WHEN board = 'none' THEN 0 ELSE 1 + " PAKUPAKU_ABOVE(
         "found.board", "0", "found.score") " END FROM entries AS found WHERE id = $1"},
    {Statement::bestOfName, "best of name",
     "SELECT id FROM entries WHERE board = 'proved' AND name = $1 ORDER BY score DESC, id "
     "LIMIT 1"},
    {Statement::insert, "insert",
     "INSERT INTO entries (name, score, year, month, week, password, proof, entered, "
     "entered_month, record, board, game_key, game_digest, record_digest) "
     "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14) "
     "ON CONFLICT (board, game_digest) WHERE board <> 'none' DO NOTHING RETURNING id"},
    {Statement::idOfKey, "id of key",
     "SELECT id FROM entries WHERE board = $1 AND game_digest = $2 AND board <> 'none'"},
    {Statement::barredAs, "barred as",
     "SELECT entry FROM barred WHERE board = $1 AND game_digest = $2"},
    {Statement::remove, "remove", "DELETE FROM entries WHERE id = $1 RETURNING id, board"},
    // A repeat kept on no board bars its game on the board of its proof.
    {Statement::bar, "bar",
     "INSERT INTO barred (board, game_digest, entry, name, score, removed) "
     "SELECT CASE proof WHEN 'replayed' THEN 'proved' ELSE 'claims' END, game_digest, id, name, "
     "score, $2 FROM entries WHERE id = $1 ON CONFLICT DO NOTHING"},
    {Statement::liftBar, "lift bar", "DELETE FROM barred WHERE entry = $1 RETURNING entry"},
    {Statement::entryWithRecord, "entry with record",
     "SELECT id FROM entries WHERE record_digest = $1 AND record = $2 ORDER BY id LIMIT 1"},
    {Statement::generations, "generations", "SELECT board, generation FROM board_generations"},
    // An update that changes nothing, so that the row is the writer's until
    // it commits.
    {Statement::holdGeneration, "hold generation",
     "UPDATE board_generations SET generation = generation WHERE board = $1 RETURNING generation"},
    {Statement::bumpGeneration, "bump generation",
     "UPDATE board_generations SET generation = generation + 1 WHERE board = $1 "
     "RETURNING generation"},
};

constexpr const char* kNoBoard = "none";

// The board an entry of this proof stands on, as the tables name it.
std::string boardOf(Proof proof) { return proof == Proof::replayed ? "proved" : "claims"; }

// A place above every entry: the first page goes down from it.
constexpr Cursor kTop{std::numeric_limits<std::int32_t>::max(), 0};

std::int64_t number(const std::optional<std::string>& column) {
  return column ? std::strtoll(column->c_str(), nullptr, 10) : 0;
}

// The entry of a row, from the columns PAKUPAKU_ENTRY_COLUMNS names.
Entry entryOf(const Row& row) {
  Entry entry;
  entry.id = number(row.at(0));
  entry.name = row.at(1).value_or("");
  entry.score = static_cast<std::int32_t>(number(row.at(2)));
  entry.year = static_cast<std::int32_t>(number(row.at(3)));
  entry.month = static_cast<std::int32_t>(number(row.at(4)));
  entry.week = static_cast<std::int32_t>(number(row.at(5)));
  entry.password = row.at(6).value_or("");
  entry.proof = row.at(7) == kReplayedWords ? Proof::replayed : Proof::passwordOnly;
  entry.entered = number(row.at(8));
  entry.listed = row.at(9) != kNoBoard;
  return entry;
}

// The listing and `find` each read in one statement: alone, or as one of a
// transaction's.
using Reader = Rows (SqlConnection::*)(Statement, const Values&);

std::vector<Entry> listOn(SqlConnection& connection, const Slice& slice,
                          Reader reader = &SqlConnection::run) {
  std::vector<Entry> entries;
  if (slice.count <= 0) return entries;
  const bool month = slice.board == Board::thisMonth;
  const Statement statement = slice.before
                                  ? (month ? Statement::monthBefore : Statement::boardBefore)
                                  : (month ? Statement::monthAfter : Statement::boardAfter);
  const Cursor place = slice.before ? *slice.before : slice.after.value_or(kTop);
  const Rows rows = (connection.*reader)(
      statement, {std::int64_t{slice.lowestScore}, std::int64_t{slice.count},
                  std::int64_t{place.score}, place.id, std::int64_t{month ? monthOf(slice.now) : 0},
                  boardOf(slice.board == Board::claims ? Proof::passwordOnly : Proof::replayed)});
  for (const Row& row : rows) {
    entries.push_back(entryOf(row));
    entries.back().rank = number(row.at(10));
  }
  return entries;
}

std::optional<Entry> findOn(SqlConnection& connection, std::int64_t id,
                            Reader reader = &SqlConnection::run) {
  const Rows rows = (connection.*reader)(Statement::find, {id});
  if (rows.empty()) return std::nullopt;
  Entry entry = entryOf(rows.front());
  entry.record = rows.front().at(10).value_or("");
  entry.key = rows.front().at(11).value_or("");
  entry.rank = number(rows.front().at(12));
  return entry;
}

}  // namespace

std::span<const StatementText> statementTexts() { return kStatements; }

const StatementText& textOf(Statement statement) {
  return *std::find_if(std::begin(kStatements), std::end(kStatements),
                       [&](const StatementText& text) { return text.statement == statement; });
}

std::string keyDigest(std::string_view key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw StoreError("an entry's key cannot be digested");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

// Runs `work` on a connection in one transaction, rolled back when it
// throws, all by `deadline`.
template <typename Work>
auto SqlStore::transaction(Access access, Work work, Deadline deadline) {
  const ConnectionPool::Lease lease = borrow(access, deadline);
  lease->until(deadline);
  lease->begin(access);
  try {
    auto result = work(*lease);
    lease->commit();
    return result;
  } catch (...) {
    lease->rollback();
    throw;
  }
}

// The same, by the deadline of its kind.
template <typename Work>
auto SqlStore::transaction(Access access, Work work) {
  return transaction(
      access, std::move(work),
      std::chrono::steady_clock::now() + (access == Access::write ? kWriteDeadline : kReadDeadline));
}

// Runs `work` on a connection, with no transaction of its own.
template <typename Work>
auto SqlStore::alone(Work work) {
  const Deadline deadline = std::chrono::steady_clock::now() + kReadDeadline;
  const ConnectionPool::Lease lease = borrow(Access::read, deadline);
  lease->until(deadline);
  return work(*lease);
}

namespace {

// What inserting an entry did: kept it (its number), found its key kept
// (nothing), or found its key barred (the number the removed entry had).
struct Kept {
  std::optional<std::int64_t> id;
  std::int64_t barredAs = 0;
};

// Inserts an entry, in the transaction of `connection`.
Kept keepOn(SqlConnection& connection, const NewEntry& entry, std::int64_t now) {
  const std::string board = boardOf(entry.proof);
  const Bytes digest{keyDigest(entry.key)};
  // A password alone has no record: NULL, and no digest.
  const bool recorded = !entry.record.empty();
  const Rows inserted = connection.run(
      Statement::insert,
      {entry.name, std::int64_t{entry.score}, std::int64_t{entry.year}, std::int64_t{entry.month},
       std::int64_t{entry.week}, entry.password,
       std::string(entry.proof == Proof::replayed ? kReplayedWords : kPasswordOnlyWords), now,
       std::int64_t{monthOf(now)}, recorded ? Value(Bytes{entry.record}) : Value(nullptr), board,
       Bytes{entry.key}, digest,
       recorded ? Value(Bytes{keyDigest(entry.record)}) : Value(nullptr)});
  Kept kept;
  if (inserted.empty()) return kept;
  const std::int64_t id = number(inserted.front().at(0));
  // The bar is read after the insert, which waited for any removal of an
  // entry of this key still being committed: a bar made by then is seen, and
  // the entry taken out again.
  const Rows barred = connection.run(Statement::barredAs, {board, digest});
  if (!barred.empty()) {
    connection.run(Statement::remove, {id});
    kept.barredAs = number(barred.front().at(0));
    return kept;
  }
  kept.id = id;
  return kept;
}

// Keeps an entry and reads it back, in the transaction of `connection`: its
// answer, but for its board's generation. The entry is read back before the
// commit, so that once the commit returns nothing more can fail and a kept
// entry is never answered as a fault.
Added addOn(SqlConnection& connection, const NewEntry& entry, std::int64_t now) {
  Added added;
  const Kept kept = keepOn(connection, entry, now);
  if (kept.barredAs != 0) {
    added.barredAs = kept.barredAs;
    return added;
  }
  std::int64_t id = kept.id.value_or(0);
  if (!kept.id) {
    // The insert waited for the other writer of this key to commit (or the
    // key was kept earlier in this transaction), so its entry is there to be
    // read.
    const Rows first =
        connection.run(Statement::idOfKey, {boardOf(entry.proof), Bytes{keyDigest(entry.key)}});
    if (first.empty()) throw StoreError("the entry was neither kept nor found");
    id = number(first.front().at(0));
    added.existing = true;
  }
  std::optional<Entry> found = findOn(connection, id);
  if (!found) throw StoreError("the entry was removed as it was kept");
  added.entry = std::move(*found);
  return added;
}

// The generations of the boards a write may change. Each is held from the
// write's start, before anything else is written, and in one order (the
// boards' names') by every writer: writers of a board take their turns
// there, so two writers never wait for each other in a circle over the
// counts they update. A board the write changed goes one generation on at
// its end.
class BoardGenerations {
 public:
  BoardGenerations(SqlConnection& connection, std::set<std::string> boards)
      : connection_(connection) {
    for (const std::string& board : boards) {
      generation_[board] = generationOf(connection_.run(Statement::holdGeneration, {board}));
    }
  }

  void changed(const std::string& board) { changed_.insert(board); }

  // Bumps each board changed, once; then each board's generation is the one
  // the write leaves.
  void settle() {
    for (const std::string& board : changed_) {
      generation_.at(board) = generationOf(connection_.run(Statement::bumpGeneration, {board}));
    }
  }

  std::int64_t of(const std::string& board) const { return generation_.at(board); }

 private:
  static std::int64_t generationOf(const Rows& rows) {
    if (rows.empty()) throw StoreError("the store keeps no generation of a board");
    return number(rows.front().at(0));
  }

  SqlConnection& connection_;
  std::map<std::string, std::int64_t> generation_;
  std::set<std::string> changed_;
};

}  // namespace

Added SqlStore::add(const NewEntry& entry, std::int64_t now) {
  Adding adding{&entry, now, std::chrono::steady_clock::now() + kWriteDeadline, {}, nullptr};
  adding_.join(adding, [this](std::span<Adding* const> batch) { keepTogether(batch); });
  if (adding.fault) std::rethrow_exception(adding.fault);
  return std::move(adding.added);
}

// One transaction keeps the whole batch, in the order its entries came, each
// read back as a lone `add` of it would be at that point (an entry given
// twice is kept once, and found existing the second time); one commit, and
// one sync, makes them all durable. The batch runs by the deadline of its
// first caller, the one that has waited longest. When it fails for any
// reason but an unanswered commit, each entry whose caller has time left is
// tried again alone, by that caller's deadline, so that one entry's fault (a
// statement it alone makes fail) is its own; a commit whose outcome is
// unknown is every caller's.
void SqlStore::keepTogether(std::span<Adding* const> batch) {
  auto keep = [&](std::span<Adding* const> some, Deadline deadline) {
    std::vector<Added> answers = transaction(
        Access::write,
        [&](SqlConnection& connection) {
          std::set<std::string> boards;
          for (const Adding* adding : some) boards.insert(boardOf(adding->entry->proof));
          BoardGenerations generations(connection, std::move(boards));
          std::vector<Added> kept;
          kept.reserve(some.size());
          for (const Adding* adding : some) {
            kept.push_back(addOn(connection, *adding->entry, adding->now));
            if (!kept.back().existing && kept.back().barredAs == 0) {
              generations.changed(boardOf(adding->entry->proof));
            }
          }
          generations.settle();
          for (std::size_t at = 0; at < kept.size(); ++at) {
            kept[at].generation = generations.of(boardOf(some[at]->entry->proof));
          }
          return kept;
        },
        deadline);
    for (std::size_t at = 0; at < some.size(); ++at) some[at]->added = std::move(answers[at]);
  };
  std::exception_ptr fault;
  try {
    keep(batch, batch.front()->deadline);
    return;
  } catch (const UnknownOutcome&) {
    for (Adding* adding : batch) adding->fault = std::current_exception();
    return;
  } catch (...) {
    fault = std::current_exception();
  }
  for (Adding* adding : batch) {
    // A caller whose deadline passed (as the batch's did, when it failed
    // for want of an answer) has the batch's fault.
    if (batch.size() == 1 || timeLeft(adding->deadline).count() == 0) {
      adding->fault = fault;
      continue;
    }
    try {
      keep(std::span<Adding* const>(&adding, 1), adding->deadline);
    } catch (...) {
      adding->fault = std::current_exception();
    }
  }
}

std::vector<std::int64_t> SqlStore::addMany(std::span<const NewEntry> entries, std::int64_t now) {
  return transaction(Access::write, [&](SqlConnection& connection) {
    std::set<std::string> boards;
    for (const NewEntry& entry : entries) boards.insert(boardOf(entry.proof));
    BoardGenerations generations(connection, std::move(boards));
    std::vector<std::int64_t> ids;
    ids.reserve(entries.size());
    for (const NewEntry& entry : entries) {
      ids.push_back(keepOn(connection, entry, now).id.value_or(0));
      if (ids.back() != 0) generations.changed(boardOf(entry.proof));
    }
    generations.settle();
    return ids;
  });
}

std::optional<std::int64_t> SqlStore::entryWithRecord(std::string_view record) {
  if (record.empty()) return std::nullopt;
  const Rows rows = alone([&](SqlConnection& connection) {
    return connection.read(Statement::entryWithRecord,
                           {Bytes{keyDigest(record)}, Bytes{std::string(record)}});
  });
  if (rows.empty()) return std::nullopt;
  return number(rows.front().at(0));
}

std::vector<Entry> SqlStore::list(const Slice& slice) {
  return alone(
      [&](SqlConnection& connection) { return listOn(connection, slice, &SqlConnection::read); });
}

std::vector<Entry> SqlStore::aroundName(const std::string& name, int around) {
  return transaction(Access::read, [&](SqlConnection& connection) {
    std::vector<Entry> entries;
    const Rows best = connection.run(Statement::bestOfName, {name});
    if (best.empty()) return entries;
    std::optional<Entry> found = findOn(connection, number(best.front().at(0)));
    if (!found) return entries;
    found->record.clear();
    found->key.clear();
    const Cursor place{found->score, found->id};
    Slice above;
    above.before = place;
    above.count = around;
    entries = listOn(connection, above);
    entries.push_back(std::move(*found));
    Slice below;
    below.after = place;
    below.count = around;
    for (Entry& lower : listOn(connection, below)) entries.push_back(std::move(lower));
    return entries;
  });
}

std::optional<Entry> SqlStore::find(std::int64_t id) {
  return alone(
      [&](SqlConnection& connection) { return findOn(connection, id, &SqlConnection::read); });
}

// Both boards are held first (the entry's is not known before it is taken
// out); only the board the entry stood on goes a generation on.
Removal SqlStore::remove(std::int64_t id, bool allowAgain) {
  return transaction(Access::write, [&](SqlConnection& connection) {
    BoardGenerations generations(connection, {boardOf(Proof::replayed), boardOf(Proof::passwordOnly)});
    if (!allowAgain) connection.run(Statement::bar, {id, secondsNow()});
    const Rows removed = connection.run(Statement::remove, {id});
    if (!removed.empty()) {
      const std::string board = removed.front().at(1).value_or(kNoBoard);
      if (board != kNoBoard) generations.changed(board);
      generations.settle();
      return Removal::removed;
    }
    if (allowAgain && !connection.run(Statement::liftBar, {id}).empty()) {
      return Removal::barLifted;
    }
    return Removal::nothing;
  });
}

Generations SqlStore::generations() {
  const Rows rows = alone(
      [&](SqlConnection& connection) { return connection.read(Statement::generations, {}); });
  Generations generations;
  for (const Row& row : rows) {
    if (row.at(0) == boardOf(Proof::replayed)) generations.proved = number(row.at(1));
    if (row.at(0) == boardOf(Proof::passwordOnly)) generations.claims = number(row.at(1));
  }
  return generations;
}

}  // namespace pakupaku::ranking
