// Answers kept once made, so that a page asked for again is sent as it was
// made without a trip to the store: each kept under its key (its route and
// canonical query), with the epochs of the boards it was drawn from, read
// before the store was asked. It stands while those epochs stay as they were
// (and, for a page of the month board, until its month ends); a board's
// epoch moves whenever the board changes (board_watch.h). Each answer keeps
// its bytes with a strong ETag, and gzip-compressed once when that makes
// them smaller. The answers together take at most a byte budget, those asked
// for least recently going first, so no stream of distinct requests grows
// the server beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ranking/request.h"

namespace pakupaku::ranking {

// The memory the kept answers may take, their bytes, compressed copies, tags
// and keys together: a hundred and more board pages, or some long games'
// pages, which may outlive their place in the games' own budget
// (kGamePagesBudget); the server's memory bound counts it.
inline constexpr std::size_t kKeptAnswersBudget = 4 * 1024 * 1024;

// How many times each of the two boards has changed as this server saw it:
// the replayed entries' (all time and the months) and the claims'.
struct Epochs {
  std::uint64_t proved = 0;
  std::uint64_t claims = 0;
};

// The boards an answer is drawn from.
namespace drawn {
inline constexpr unsigned kProved = 1;
inline constexpr unsigned kClaims = 2;
inline constexpr unsigned kBoth = kProved | kClaims;
}  // namespace drawn

// One representation of an answer: its bytes and their ETag.
struct Representation {
  std::shared_ptr<const std::string> bytes;
  std::string tag;
};

struct KeptAnswer {
  Representation plain;
  std::optional<Representation> gzip;  // when compressing made it smaller
  std::vector<Field> headers;          // the type, caching and security headers
  Epochs epochs;                       // read before the store was asked
  unsigned boards = 0;                 // drawn::
  std::int64_t until = 0;  // seconds since 1970 past which it is not sent; 0: no end
  std::size_t bytes = 0;   // what it takes
};

// An answer of `bytes` with `headers` (Content-Type, Cache-Control and the
// security headers), drawn from `boards` at `epochs`: its tags made and its
// bytes compressed now.
std::shared_ptr<const KeptAnswer> keptAnswerOf(std::shared_ptr<const std::string> bytes,
                                               std::vector<Field> headers, const Epochs& epochs,
                                               unsigned boards, std::int64_t until);

// Whether `answer` still stands at `epochs` and `now` (seconds).
bool stands(const KeptAnswer& answer, const Epochs& epochs, std::int64_t now);

// What `request` is sent of `answer`: the gzip bytes to a client that takes
// them, with Content-Encoding, else the plain ones; 304 without a body when
// it holds that representation's tag. Always with Vary: Accept-Encoding.
// The bytes are the answer's own, held until the answer has left.
Response responseOf(const KeptAnswer& answer, const Request& request);

class KeptAnswers {
 public:
  explicit KeptAnswers(std::size_t budget = kKeptAnswersBudget);
  KeptAnswers(const KeptAnswers&) = delete;
  KeptAnswers& operator=(const KeptAnswers&) = delete;

  // The answer kept under `key` while it stands at `epochs` and `now`, and
  // counts a hit; nothing, counting a miss, when there is none (one that no
  // longer stands is let go).
  std::shared_ptr<const KeptAnswer> find(const std::string& key, const Epochs& epochs,
                                         std::int64_t now);
  // Counts a miss of a request that was not looked up (the boards could not
  // be vouched for just then).
  void missed();

  // Keeps `answer` under `key`, in place of one kept before, letting go of
  // those asked for least recently while the budget is passed. An answer
  // larger than the whole budget is not kept.
  void keep(const std::string& key, std::shared_ptr<const KeptAnswer> answer);

  struct Counts {
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
    std::size_t bytes = 0;
    std::size_t answers = 0;
  };
  Counts counts() const;

 private:
  using Order = std::list<std::string>;  // the keys, most recently asked for first
  struct Kept {
    std::shared_ptr<const KeptAnswer> answer;
    Order::iterator place;
  };
  void dropLocked(std::unordered_map<std::string, Kept>::iterator kept);

  const std::size_t budget_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Kept> kept_;
  Order order_;
  std::size_t bytes_ = 0;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
};

}  // namespace pakupaku::ranking
