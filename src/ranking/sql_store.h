// The ranking written once above any SQL database: the listing with its
// ranks, the search by name, `find`, adding and removing entries, and the
// statements they run. Each database's store supplies only what differs: its
// connections (lent from a pool), how it begins a transaction, and its
// schema and migrations. Both schemas hold the same tables and columns, so
// one text of each statement serves every database; its parameters are
// written $1, $2, ….
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ranking/connection_pool.h"
#include "ranking/deadline.h"
#include "ranking/store.h"
#include "ranking/writer_queue.h"

namespace pakupaku::ranking {

// A statement's parameter: NULL, a whole number, text, or bytes.
struct Bytes {
  std::string bytes;
};
using Value = std::variant<std::nullptr_t, std::int64_t, std::string, Bytes>;
using Values = std::vector<Value>;

// A row of an answer: each column's bytes (a number as its decimal digits),
// or nothing for NULL.
using Row = std::vector<std::optional<std::string>>;
using Rows = std::vector<Row>;

// The statements the ranking runs.
enum class Statement {
  // A page of all time's (or the claims') board and of a month's, going down
  // after a place or up before it, each row with its rank. $1 the lowest
  // score, $2 the count, $3 and $4 the place's score and id, $5 the month
  // (0 for all time), $6 the board ('proved' or 'claims').
  boardAfter,
  boardBefore,
  monthAfter,
  monthBefore,
  find,        // $1 the id: the entry, its record and key, and its rank
  bestOfName,  // $1 the name: the id of its best entry on the proved board
  insert,      // the entry's columns; its id, or no row when its key is kept
  idOfKey,     // $1 the board, $2 the key's digest
  barredAs,    // $1 the board, $2 the key's digest
  remove,      // $1 the id: its id and its board, when it was there
  bar,         // $1 the id, $2 the time
  liftBar,     // $1 the removed entry's id
  // $1 the record's digest, $2 the record: the first entry that holds it.
  entryWithRecord,
  generations,     // each board and its generation
  holdGeneration,  // $1 the board: its generation, its row held by the writer
  bumpGeneration,  // $1 the board: its generation, one more
};

struct StatementText {
  Statement statement;
  const char* name;  // also its prepared name, where the database names them
  const char* sql;
};

// Every statement, once.
std::span<const StatementText> statementTexts();
const StatementText& textOf(Statement statement);

// The SHA-256 digest of an entry's key, which the unique index holds (a key
// may be longer than an index's entry can be); a record's, which its index
// holds, is made the same way.
std::string keyDigest(std::string_view key);

enum class Access { read, write };

// One connection to the database, lent to one call at a time.
class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  // The deadline of the call the connection is lent to: its statements, its
  // begin and its commit give up when it passes, with StoreError (or, for a
  // commit sent but not answered, UnknownOutcome).
  virtual void until(Deadline deadline) { deadline_ = deadline; }
  // Begins a transaction: a read sees one snapshot of the database for all
  // its statements; a write is the database's writer until it commits.
  virtual void begin(Access access) = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  // Runs one of the ranking's statements, prepared on this connection.
  virtual Rows run(Statement statement, const Values& values) = 0;
  // Runs one statement that only reads, outside a transaction: the
  // statement alone sees one snapshot, in one round trip.
  virtual Rows read(Statement statement, const Values& values) = 0;

 protected:
  Deadline deadline_ = kNoDeadline;
};

// The most entries that one transaction (and its sync) keeps for the callers
// of `add` that came together: enough that a crowd of submissions shares a
// few commits, few enough that one batch stays well within a write's
// deadline.
inline constexpr std::size_t kMostInOneCommit = 64;

class SqlStore : public Store {
 public:
  Added add(const NewEntry& entry, std::int64_t now) override;
  std::vector<Entry> list(const Slice& slice) override;
  std::vector<Entry> aroundName(const std::string& name, int around) override;
  std::optional<Entry> find(std::int64_t id) override;
  Removal remove(std::int64_t id, bool allowAgain) override;
  std::optional<std::int64_t> entryWithRecord(std::string_view record) override;
  Generations generations() override;

  // Keeps many entries in one transaction, each as `add` keeps one (a key
  // kept before or barred is skipped, its number 0 here), without reading
  // each back: to fill a ranking at once (the tests' random boards). Its
  // writes take the counts in the order of its entries, so it is for a
  // ranking no other writer writes meanwhile.
  std::vector<std::int64_t> addMany(std::span<const NewEntry> entries, std::int64_t now);

 protected:
  // A connection for a transaction of this kind, waited for no later than
  // `deadline`.
  virtual ConnectionPool::Lease borrow(Access access, Deadline deadline) = 0;

 private:
  // One caller's entry waiting in the writers' queue, and what became of it.
  struct Adding {
    const NewEntry* entry;
    std::int64_t now;
    Deadline deadline;  // the caller's: when it began to wait
    Added added;
    std::exception_ptr fault;
  };

  template <typename Work>
  auto transaction(Access access, Work work, Deadline deadline);
  template <typename Work>
  auto transaction(Access access, Work work);
  template <typename Work>
  auto alone(Work work);
  void keepTogether(std::span<Adding* const> batch);

  WriterQueue<Adding> adding_{kMostInOneCommit};
};

}  // namespace pakupaku::ranking
