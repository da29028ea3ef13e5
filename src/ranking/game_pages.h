// The pages of replayed entries' games, made once and kept. A game never
// changes once its entry is kept, so its record is replayed the first time
// its page is asked for, and the pages made from it are kept, within a
// memory budget, the games asked for least recently going first. A long
// game is split into pages of bounded size. Few games are replayed at once,
// and a game asked for by many at once is replayed once, so a burst of
// requests for long games cannot each hold a game's pages in memory; a
// request waits a bounded time for its game, then is told to come back. Each
// page is held on its own, so an answer still sending a page of a game let
// go of holds that page alone, not the whole game.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ranking/html.h"
#include "ranking/store.h"

namespace pakupaku::ranking {

// A page takes screens until the next one would take it past this many
// bytes; a page holds at least one screen, and no screen comes near it.
inline constexpr std::size_t kGamePageBytes = 256 * 1024;

// The memory the kept games may take, all their pages together: about four
// of the longest games, or hundreds of whole games as players play them.
// With the connections, a game being made and the submitted records'
// replays at their bounds beside it, the server stays within its memory
// bound (tests/ranking_memory_test.cc).
inline constexpr std::size_t kGamePagesBudget = 24 * 1024 * 1024;

// Games replayed at once; a request for another one waits for its turn. One:
// making the longest game takes about 10 MB while it runs, and the
// submitted records' replays (kSubmissionReplays) take the other cores.
inline constexpr int kGameReplays = 1;

// How long a request waits for its game: for a turn to replay it, or for
// whoever replays it to finish. Then it is answered 503.
inline constexpr std::chrono::seconds kGameReplayWait{10};

// Requests that may wait for their games at once; one beyond them is
// answered 503 at once, so requests for games never hold every thread that
// answers requests.
inline constexpr int kGamePagesWaiting = 16;

// One game's pages, whole HTML documents numbered from 1, each with its
// validator (an ETag, quoted, which changes when its page's bytes do).
struct MadeGame {
  std::vector<std::string> pages;
  std::vector<std::string> tags;
  std::size_t bytes = 0;  // what the pages and their tags take
};

// Replays `entry`'s record and makes its game's pages, each up to about
// `pageBytes` of screens, each with the header `frame` says.
MadeGame makeGame(const Entry& entry, const Frame& frame = {},
                  std::size_t pageBytes = kGamePageBytes);

// A game as it is kept and served: each page held on its own.
struct KeptGame {
  std::vector<std::shared_ptr<const std::string>> pages;
  std::vector<std::string> tags;
  std::size_t bytes = 0;
};

class GamePages {
 public:
  // What makes a game's pages: makeGame, or a stand-in in tests.
  using Maker = std::function<MadeGame(const Entry&)>;

  explicit GamePages(
      std::size_t budget = kGamePagesBudget, int replays = kGameReplays,
      Maker maker = [](const Entry& entry) { return makeGame(entry); },
      std::chrono::steady_clock::duration wait = kGameReplayWait,
      int mostWaiting = kGamePagesWaiting);

  // Pages made by makeGame with the header `frame` says.
  explicit GamePages(const Frame& frame)
      : GamePages(kGamePagesBudget, kGameReplays,
                  [frame](const Entry& entry) { return makeGame(entry, frame); }) {}

  // The pages of `entry`'s game (a replayed entry, with its record): those
  // kept, or made now. Nothing when the game was neither kept nor made
  // within the wait (the others being replayed took every turn), or when
  // as many requests as may wait are waiting already. Throws what making
  // them throws.
  std::shared_ptr<const KeptGame> pagesOf(const Entry& entry);

  // Lets go of the pages of entry `id` (an entry no longer in the store).
  void forget(std::int64_t id);

  // How many bytes the kept games take, and how many games were made.
  std::size_t keptBytes();
  int madeCount();

 private:
  using Order = std::list<std::int64_t>;  // the most recently asked for first
  struct Kept {
    std::shared_ptr<const KeptGame> game;
    Order::iterator place;
  };
  std::shared_ptr<const KeptGame> keptLocked(std::int64_t id);
  void keepLocked(std::int64_t id, std::shared_ptr<const KeptGame> game);

  const std::size_t budget_;
  const int replays_;
  const Maker maker_;
  const std::chrono::steady_clock::duration wait_;
  const int mostWaiting_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unordered_map<std::int64_t, Kept> kept_;
  Order order_;
  std::unordered_set<std::int64_t> making_;
  std::size_t keptBytes_ = 0;
  int waiting_ = 0;
  int made_ = 0;
};

}  // namespace pakupaku::ranking
