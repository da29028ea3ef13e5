// The listing reads a page from an index whatever the number of entries:
// pages go by keyset (the entries just after, or before, a known score and
// id), in two index ranges (the rest of that score's ties, then the scores
// beyond), never by an offset. A rank is 1 + the number of higher scores on
// the board, read in the same statement as the page from the per-score
// counts: the counts above the page's top score once, then a running sum
// over the page's own scores, whose counts are few because a page is
// contiguous and empty counts are deleted.
#include "ranking/sql_store.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <limits>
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

// The page (going down after the place, or up before it), then the rank of
// each of its scores, and the page in rank order with its ranks.
#define PAKUPAKU_RANKED(PAGE)                                                                    \
  "WITH page AS (" PAGE                                                                          \
  "), ranks AS (SELECT score, 1 + (SELECT coalesce(sum(entries), 0) "                            \
  "FROM score_counts WHERE board = $6 AND board_month = $5 AND score > (SELECT max(score) "      \
  "FROM page)) + coalesce(sum(entries) OVER (ORDER BY score DESC ROWS BETWEEN UNBOUNDED "        \
  "PRECEDING AND 1 PRECEDING), 0) AS rank FROM score_counts WHERE board = $6 AND board_month "   \
  "= $5 AND score >= (SELECT min(score) FROM page) AND score <= (SELECT max(score) FROM page)) " \
  "SELECT page.*, ranks.rank FROM page JOIN ranks ON ranks.score = page.score "                  \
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
     ", record, game_key, CASE WHEN board = 'none' THEN 0 ELSE 1 + coalesce((SELECT "
     "sum(counts.entries) FROM score_counts AS counts WHERE counts.board = entries.board AND "
     "counts.board_month = 0 AND counts.score > entries.score), 0) END FROM entries WHERE id = $1"},
    {Statement::bestOfName, "best of name",
     "SELECT id FROM entries WHERE board = 'proved' AND name = $1 ORDER BY score DESC, id "
     "LIMIT 1"},
    {Statement::insert, "insert",
     "INSERT INTO entries (name, score, year, month, week, password, proof, entered, "
     "entered_month, record, board, game_key, game_digest) "
     "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13) "
     "ON CONFLICT (board, game_digest) WHERE board <> 'none' DO NOTHING RETURNING id"},
    {Statement::idOfKey, "id of key",
     "SELECT id FROM entries WHERE board = $1 AND game_digest = $2 AND board <> 'none'"},
    {Statement::barredAs, "barred as",
     "SELECT entry FROM barred WHERE board = $1 AND game_digest = $2"},
    {Statement::remove, "remove", "DELETE FROM entries WHERE id = $1 RETURNING id"},
    // A repeat kept on no board bars its game on the board of its proof.
    {Statement::bar, "bar",
     "INSERT INTO barred (board, game_digest, entry, name, score, removed) "
     "SELECT CASE proof WHEN 'replayed' THEN 'proved' ELSE 'claims' END, game_digest, id, name, "
     "score, $2 FROM entries WHERE id = $1 ON CONFLICT DO NOTHING"},
    {Statement::liftBar, "lift bar", "DELETE FROM barred WHERE entry = $1 RETURNING entry"},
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
// throws, all by the deadline of its kind.
template <typename Work>
auto SqlStore::transaction(Access access, Work work) {
  const Deadline deadline =
      std::chrono::steady_clock::now() + (access == Access::write ? kWriteDeadline : kReadDeadline);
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

// Runs `work` on a connection, with no transaction of its own.
template <typename Work>
auto SqlStore::alone(Work work) {
  const Deadline deadline = std::chrono::steady_clock::now() + kReadDeadline;
  const ConnectionPool::Lease lease = borrow(Access::read, deadline);
  lease->until(deadline);
  return work(*lease);
}

Added SqlStore::add(const NewEntry& entry, std::int64_t now) {
  const std::string board = boardOf(entry.proof);
  const Bytes digest{keyDigest(entry.key)};
  // The entry is read back before the commit, so that once the commit
  // returns nothing more can fail and a kept entry is never answered as a
  // fault; a commit that returned is durable.
  return transaction(Access::write, [&](SqlConnection& connection) {
    Added added;
    // A password alone has no record: NULL.
    const Value record = entry.record.empty() ? Value(nullptr) : Value(Bytes{entry.record});
    const Rows inserted =
        connection.run(Statement::insert,
                       {entry.name, std::int64_t{entry.score}, std::int64_t{entry.year},
                        std::int64_t{entry.month}, std::int64_t{entry.week}, entry.password,
                        std::string(entry.proof == Proof::replayed ? kReplayedWords : kPasswordOnlyWords),
                        now, std::int64_t{monthOf(now)}, record, board, Bytes{entry.key}, digest});
    std::int64_t id = 0;
    if (!inserted.empty()) {
      id = number(inserted.front().at(0));
      // The bar is read after the insert, which waited for any removal of an
      // entry of this key still being committed: a bar made by then is seen,
      // and the entry taken out again.
      const Rows barred = connection.run(Statement::barredAs, {board, digest});
      if (!barred.empty()) {
        connection.run(Statement::remove, {id});
        added.barredAs = number(barred.front().at(0));
        return added;
      }
    } else {
      // The insert waited for the other writer of this key to commit, so its
      // entry is there to be read.
      const Rows first = connection.run(Statement::idOfKey, {board, digest});
      if (first.empty()) throw StoreError("the entry was neither kept nor found");
      id = number(first.front().at(0));
      added.existing = true;
    }
    std::optional<Entry> found = findOn(connection, id);
    if (!found) throw StoreError("the entry was removed as it was kept");
    added.entry = std::move(*found);
    return added;
  });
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

Removal SqlStore::remove(std::int64_t id, bool allowAgain) {
  return transaction(Access::write, [&](SqlConnection& connection) {
    if (!allowAgain) connection.run(Statement::bar, {id, secondsNow()});
    if (!connection.run(Statement::remove, {id}).empty()) return Removal::removed;
    if (allowAgain && !connection.run(Statement::liftBar, {id}).empty()) {
      return Removal::barLifted;
    }
    return Removal::nothing;
  });
}

}  // namespace pakupaku::ranking
