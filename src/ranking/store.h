// The ranking's store: the entries it keeps and the few questions the pages
// ask of them. The server talks to a store only through this interface, so
// another database can stand behind it; every store answers in the same
// order (higher score first, and at an equal score the earlier entry first)
// and keeps no client's address. Entries are kept once by their key (a
// replayed game's identity, or a claim's name and score): the replayed games
// make the ranking's boards, the claims a board of their own, and a game
// removed from the ranking is barred from it until the host lifts the bar.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pakupaku::ranking {

// How an entry's score was proved: its game replayed from the record, or only
// its password checked.
enum class Proof { replayed, passwordOnly };

// The words a proof is kept under in the store and shown as on the pages.
inline constexpr std::string_view kReplayedWords = "replayed";
inline constexpr std::string_view kPasswordOnlyWords = "password only";

// An entry as it is submitted, before the store numbers and dates it.
struct NewEntry {
  std::string name;  // UTF-8, as typed
  std::int32_t score = 0;
  // The game's calendar date of the score; 0 when it is not known (a
  // password alone does not carry it).
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t week = 0;
  std::string password;  // the eight significant characters
  Proof proof = Proof::passwordOnly;
  std::string record;  // the replayed record's bytes; empty for a password alone
  // What makes two entries one (ranking/entry_key.h): the game's identity
  // for a replayed entry, the name and score for a claim. Never empty.
  std::string key;
};

struct Entry : NewEntry {
  std::int64_t id = 0;
  std::int64_t entered = 0;  // seconds since 1970-01-01 UTC
  // 1 + the number of higher scores on the board asked about (for `find`,
  // the entry's own board); 0 for an entry on no board.
  std::int64_t rank = 0;
  // False for a later entry of a game entered before, which the ranking kept
  // from before games were told apart by their identity: it stays in the
  // store, on no board.
  bool listed = true;
};

// The boards: every replayed entry, or those entered in the current month
// (UTC); and the claims, entries proved by their password alone, which are
// never ranked among the replayed ones.
enum class Board { allTime, thisMonth, claims };

// A place in the order between two entries: just after (or before) the entry
// with this score and id.
struct Cursor {
  std::int32_t score = 0;
  std::int64_t id = 0;
};

// Entries a page or a JSON listing holds.
inline constexpr int kPageSize = 50;

// Which slice of a board a listing takes.
struct Slice {
  Board board = Board::allTime;
  std::int64_t now = 0;          // the time that says which month is "this month"
  std::optional<Cursor> after;   // the entries after this place, going down
  std::optional<Cursor> before;  // or the entries before it, going up
  std::int32_t lowestScore = 0;  // entries below this score are left out
  int count = kPageSize;
};

// The answer to an entry: the entry as stored and listed, and whether it was
// there already (the same game, or the same claim, sent before). Or, when
// the game was removed from the ranking and is barred from it, nothing kept
// and the number the removed entry had.
struct Added {
  Entry entry;
  bool existing = false;
  std::int64_t barredAs = 0;
  // The generation of the entry's board once the entry was kept (or found):
  // a page of that board made at this generation or later shows it.
  std::int64_t generation = 0;
};

// How many times each board has changed: each number grows in the very
// transaction that adds an entry to its board or takes one off, whichever
// server (or the `remove` command) wrote it. A page made from the store
// while its board's generation was G stays true until the generation passes
// G. The month board changes with the all-time board it is drawn from.
struct Generations {
  std::int64_t proved = 0;  // the replayed entries: all time, the months
  std::int64_t claims = 0;  // the entries proved by their password alone
};

// What `remove` did: took the entry out (and, unless asked not to, barred its
// game), lifted the bar of an entry removed before, or found neither.
enum class Removal { removed, barLifted, nothing };

// How a store's connections are used, for the operator's metrics: those kept
// open, those lent to a request now, and, since the store was opened, the
// requests that had to wait for one and those that gave up waiting, and
// the calls given up at their deadline (ranking/deadline.h) with their
// statements cancelled.
struct PoolStats {
  int connections = 0;
  int inUse = 0;
  std::uint64_t waited = 0;
  std::uint64_t timedOut = 0;
  std::uint64_t expired = 0;
};

// A store that cannot do what it is asked (the disk refused, the file is not
// a ranking): the words say what went wrong.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A write whose commit was sent but not answered (its deadline passed, or
// the connection was lost meanwhile): the database may have kept it or not.
// Sent again, an entry kept is found by its key rather than kept twice.
class UnknownOutcome : public StoreError {
 public:
  using StoreError::StoreError;
};

class Store {
 public:
  virtual ~Store() = default;

  // Keeps a new entry, durably before it returns; a key kept before is not
  // kept twice, and the entry that holds it comes back instead. A barred key
  // is not kept.
  virtual Added add(const NewEntry& entry, std::int64_t now) = 0;

  // The entries of a slice in rank order (each with its rank on that board).
  virtual std::vector<Entry> list(const Slice& slice) = 0;

  // The best entry under `name` (the earliest among equal scores) on the
  // all-time board, with up to `around` entries just above and just below it.
  // Empty when no entry has that name.
  virtual std::vector<Entry> aroundName(const std::string& name, int around) = 0;

  // One entry with its record and its all-time rank.
  virtual std::optional<Entry> find(std::int64_t id) = 0;

  // The number of an entry whose record is these very bytes, so that a
  // record sent again is answered without its replay; nothing when there is
  // none, or when the store cannot tell.
  virtual std::optional<std::int64_t> entryWithRecord(std::string_view record) {
    static_cast<void>(record);
    return std::nullopt;
  }

  // Each board's generation, as the store holds it now (one small read).
  // A store that cannot tell answers zeros, which never change.
  virtual Generations generations() { return {}; }

  // Removes an entry and bars its key from coming back; with `allowAgain`,
  // removes it without a bar, or lifts the bar of the entry removed before
  // with that id.
  virtual Removal remove(std::int64_t id, bool allowAgain) = 0;

  // The entries that opening the store took off the boards, as later
  // entries of a game (or a claim) entered before, when it brought an older
  // ranking to the current schema; empty when it did not.
  virtual std::vector<std::int64_t> setAsideWhenOpened() const = 0;

  // Returns when the store can take entries now: it answers a question, and
  // what a write needs is there (the store is not read-only, and may be
  // written by this server). Throws StoreError with the reason otherwise. It
  // leaves nothing behind.
  virtual void check() = 0;

  // Why its writes fail just now, as its calls found without asking again
  // (a disk a write found full, until a write commits or `check` finds room
  // again); nothing while none failed so.
  virtual std::optional<std::string> writesFailing() const { return std::nullopt; }

  // How its connections are used just now.
  virtual PoolStats poolStats() const { return {}; }
};

}  // namespace pakupaku::ranking
