// The ranking's store: the entries it keeps and the few questions the pages
// ask of them. The server talks to a store only through this interface, so
// another database can stand behind it; every store answers in the same
// order (higher score first, and at an equal score the earlier entry first)
// and keeps no client's address.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pakupaku::ranking {

// How an entry's score was proved: its game replayed from the record, or only
// its password checked.
enum class Proof { replayed, passwordOnly };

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
};

struct Entry : NewEntry {
  std::int64_t id = 0;
  std::int64_t entered = 0;  // seconds since 1970-01-01 UTC
  std::int64_t rank = 0;     // 1 + the number of higher scores on the board asked about
};

// The two boards: every entry, or those entered in the current month (UTC).
enum class Board { allTime, thisMonth };

// A place in the order between two entries: just after (or before) the entry
// with this score and id.
struct Cursor {
  std::int32_t score = 0;
  std::int64_t id = 0;
};

// Which slice of a board a listing takes.
struct Slice {
  Board board = Board::allTime;
  std::int64_t now = 0;          // the time that says which month is "this month"
  std::optional<Cursor> after;   // the entries after this place, going down
  std::optional<Cursor> before;  // or the entries before it, going up
  std::int32_t lowestScore = 0;  // entries below this score are left out
  int count = 50;
};

// The answer to an entry: the entry as stored and listed, and whether it was
// there already (the same record sent before).
struct Added {
  Entry entry;
  bool existing = false;
};

// A store that cannot do what it is asked (the disk refused, the file is not
// a ranking): the words say what went wrong.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Store {
 public:
  virtual ~Store() = default;

  // Keeps a new entry, durably before it returns; a record kept before is
  // not kept twice, and the entry that holds it comes back instead.
  virtual Added add(const NewEntry& entry, std::int64_t now) = 0;

  // The entries of a slice in rank order (each with its rank on that board).
  virtual std::vector<Entry> list(const Slice& slice) = 0;

  // The best entry under `name` (the earliest among equal scores) on the
  // all-time board, with up to `around` entries just above and just below it.
  // Empty when no entry has that name.
  virtual std::vector<Entry> aroundName(const std::string& name, int around) = 0;

  // One entry with its record and its all-time rank.
  virtual std::optional<Entry> find(std::int64_t id) = 0;

  // Removes an entry; false when there is none with that id.
  virtual bool remove(std::int64_t id) = 0;

  // Returns when the store can take entries now: it answers a question, and
  // what a write needs is there (the store is not read-only, and may be
  // written by this server). Throws StoreError with the reason otherwise. It
  // leaves nothing behind.
  virtual void check() = 0;
};

}  // namespace pakupaku::ranking
