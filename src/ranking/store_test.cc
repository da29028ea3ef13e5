// What every store must do, as one suite run against each store: the order
// and ranks of the boards, keyset pages in both directions, this month's
// board, the claims' board apart, one entry per key, the search by name,
// removal and its bar, and the entries still there when the store is opened
// again. Each store's own cases (its schema's version, its migrations)
// follow.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "game/replay.h"
#include "platform/testing/test_directory.h"
#include "ranking/calendar.h"
#include "ranking/entry_key.h"
#include "ranking/open_store.h"
#include "ranking/postgres_store.h"
#include "ranking/sql_store.h"
#include "ranking/sqlite_store.h"
#include "store_places.h"
#include "support.h"
#include "table_lock.h"

namespace pakupaku::ranking {
namespace {

// 2026-12-01 03:00 UTC, and a moment of the month before.
constexpr std::int64_t kNow = 1'796'094'000;
// Twenty days of 86,400 seconds is 1,728,000 seconds, so this moment falls in the month before
// kNow's; the month boards use it as last month's entry time and as a `now` that names last month.
constexpr std::int64_t kLastMonth = kNow - 20 * 86'400;

using support::StoreKind;
using support::StorePlace;

// Run once for each store kind given below, with a fresh directory per test, so every case starts
// with an empty ranking.
class StoreContract : public testing::TestWithParam<StoreKind> {
 public:
  // A kind that cannot make a place here (its database is not at hand) skips the test rather than
  // failing it.
  void SetUp() override {
    std::string why;
    // `make` returns null and leaves its reason in `why` when it cannot make the place.
    place_ = GetParam().make(directory_.path().string(), why);
    // GTEST_SKIP leaves SetUp at once, so `store_` stays null and the test body is not run.
    if (!place_) GTEST_SKIP() << why;
    store_ = openStore(place_->address());
  }

  // A replayed entry, of a game of its own unless `key` says which.
  Entry add(const std::string& name, std::int32_t score, std::int64_t now = kNow,
            const std::string& key = {}) {
    // Only the stored entry is returned; cases that need `existing`, `barredAs` or `generation`
    // call `store_->add` themselves.
    return store_->add(replayed(name, score, key), now).entry;
  }
  // Fills year, month and week with fixed values (1, 5, 3), so `find` can be checked to give them
  // back.
  static NewEntry replayed(const std::string& name, std::int32_t score,
                           const std::string& key = {}) {
    // Shared by every test in the process, so default keys ("game 1", "game 2", ...) never repeat
    // while the process runs, even across tests.
    static int games = 0;
    NewEntry entry;
    entry.name = name;
    entry.score = score;
    entry.password = "PPPPPPPP";
    entry.proof = Proof::replayed;
    // An empty `key` means a game of its own. A key passed in makes entries of one game, which the
    // store keeps once.
    entry.key = key.empty() ? "game " + std::to_string(++games) : key;
    // The length is given as 11 so the embedded NUL stays: "rec" (3) + NUL (1) + "ord of " (7). A
    // store that handled records as C strings would cut them at the NUL; the find test expects all
    // 15 bytes back for the 4-byte key "ke\0y".
    entry.record = std::string("rec\0ord of ", 11) + entry.key;
    // The comma operator sets all three fields in one statement.
    entry.year = 1, entry.month = 5, entry.week = 3;
    return entry;
  }
  // A claim keeps the default proof, passwordOnly, and an empty record. Its key comes from the
  // name and score alone, so the same name and score make the same key.
  static NewEntry claim(const std::string& name, std::int32_t score) {
    NewEntry entry;
    entry.name = name;
    entry.score = score;
    entry.password = "PPPPPPPP";
    entry.key = claimKey(name, score);
    return entry;
  }

  // "name:rank" of each entry of a listing.
  static std::vector<std::string> ranked(const std::vector<Entry>& entries) {
    // Turns a listing into strings such as "b:1" so one EXPECT_EQ compares both the order and the
    // ranks.
    std::vector<std::string> shown;
    for (const Entry& entry : entries)
      shown.push_back(entry.name + ":" + std::to_string(entry.rank));
    return shown;
  }

  // Declared first, so it is destroyed last: the place and the store are gone before their
  // directory is.
  support::TestDirectory directory_;
  std::unique_ptr<StorePlace> place_;
  // Declared after `place_`, so it is destroyed before it; the store is closed before its place
  // goes.
  std::unique_ptr<Store> store_;
};

using Names = std::vector<std::string>;

// Ranks are "1 + the number of higher scores", so ties share a rank and the next rank skips. With
// scores 30, 30, 20, 10, 10: b and e are 1, d is 3, and a and c are 4. Within a tie the lower id,
// the earlier entry, comes first.
TEST_P(StoreContract, HigherScoresRankFirstAndEqualScoresTieWithTheEarlierFirst) {
  add("a", 10);
  add("b", 30);
  add("c", 10);
  add("d", 20);
  add("e", 30);
  Slice slice;
  // The default slice is the all-time board, 50 entries, with nothing below 0 left out.
  slice.now = kNow;
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"b:1", "e:1", "d:3", "a:4", "c:4"}));
}

TEST_P(StoreContract, PagesGoOnAfterAndBackBeforeAPlaceAcrossTies) {
  // Scores 5, 5, 5, 4, 4, 3: pages of two.
  for (auto [name, score] : {std::pair{"a", 5}, {"b", 5}, {"c", 5}, {"d", 4}, {"e", 4}, {"f", 3}}) {
    add(name, score);
  }
  Slice slice;
  slice.now = kNow;
  slice.count = 2;
  // A page's ranks are the board's ranks, not places on the page: c is still 1 on the second page.
  const std::vector<Entry> first = store_->list(slice);
  EXPECT_EQ(ranked(first), (Names{"a:1", "b:1"}));
  // The cursor is the last entry's (score, id); the next page starts just after it in (score desc,
  // id asc) order.
  slice.after = Cursor{first.back().score, first.back().id};
  const std::vector<Entry> second = store_->list(slice);
  EXPECT_EQ(ranked(second), (Names{"c:1", "d:4"}));
  slice.after = Cursor{second.back().score, second.back().id};
  const std::vector<Entry> third = store_->list(slice);
  // f is 6 because five entries score above 3.
  EXPECT_EQ(ranked(third), (Names{"e:4", "f:6"}));
  slice.after = Cursor{third.back().score, third.back().id};
  // A cursor past the last entry gives an empty page, which is how the caller knows the board has
  // ended.
  EXPECT_TRUE(store_->list(slice).empty());

  // `after` is cleared because a slice is meant to carry only one direction; both set would be
  // ambiguous to the store.
  slice.after.reset();
  // Going up from e gives the two entries just before it, still listed top to bottom: c then d,
  // not d then c.
  slice.before = Cursor{third.front().score, third.front().id};
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"c:1", "d:4"}));
  slice.before = Cursor{second.front().score, second.front().id};
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"a:1", "b:1"}));
}

TEST_P(StoreContract, TheLowestScoreLeavesOutWhatIsBelowIt) {
  add("a", 999);
  add("b", 1000);
  add("c", 2500);
  Slice slice;
  slice.now = kNow;
  // The limit keeps its own score: 1000 is listed and 999 is not. Leaving out lower scores does
  // not change the ranks shown, since a rank counts only higher scores.
  slice.lowestScore = 1000;
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"c:1", "b:2"}));
}

// "old" scores highest but was entered last month, so on this month's board "newer" is 1, not 2.
TEST_P(StoreContract, ThisMonthsBoardHoldsOnlyThisMonthsEntriesRankedAmongThemselves) {
  add("old", 50, kLastMonth);
  add("new", 20, kNow);
  // kNow + 60 is still in kNow's month, so "newer" counts as this month's.
  add("newer", 30, kNow + 60);
  Slice slice;
  slice.now = kNow;
  slice.board = Board::thisMonth;
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"newer:1", "new:2"}));
  slice.board = Board::allTime;
  // The all-time board takes every replayed entry, so "old" comes back to the top.
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"old:1", "newer:2", "new:3"}));
}

TEST_P(StoreContract, APastMonthsBoardIsListedAndPagedAsThisMonthsIs) {
  add("last a", 50, kLastMonth);
  add("last b", 40, kLastMonth + 60);
  add("last c", 40, kLastMonth + 120);
  add("this", 45, kNow);
  Slice slice;
  // `now` one hour after kLastMonth makes last month "this month", which is how a past month's
  // board is asked for.
  slice.now = kLastMonth + 3600;
  slice.board = Board::thisMonth;
  slice.count = 2;
  const std::vector<Entry> first = store_->list(slice);
  EXPECT_EQ(ranked(first), (Names{"last a:1", "last b:2"}));
  slice.after = Cursor{first.back().score, first.back().id};
  // "last c" ties "last b" at 40, so it keeps rank 2 on the page after the cursor. The tie's rank
  // carries across the page boundary, and "this" (45, of kNow's month) stays off.
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"last c:2"}));
}

TEST_P(StoreContract, TheSameKeyMakesOneEntryOnItsBoardAndTheSecondAddNamesTheFirst) {
  const Entry first = add("a", 13, kNow, "one game");
  // A different name and record under the same key: the key alone decides that it is the same
  // game.
  NewEntry again = replayed("b", 13, "one game");
  again.record = "other bytes of the same game";
  // The second add is answered with the first entry as stored: its id, name "a" and original
  // record, with `existing` set and no bar.
  const Added second = store_->add(again, kNow + 1);
  EXPECT_TRUE(second.existing);
  EXPECT_EQ(second.entry.id, first.id);
  EXPECT_EQ(second.entry.name, "a");
  EXPECT_EQ(second.entry.record, first.record);
  EXPECT_EQ(second.barredAs, 0);
  Slice slice;
  slice.now = kNow;
  // Still one entry on the all-time board: the second add kept nothing.
  EXPECT_EQ(store_->list(slice).size(), 1u);
  // A claim of the same name and score is one claim, on its own board.
  const Added claimed = store_->add(claim("c", 13), kNow);
  EXPECT_FALSE(claimed.existing);
  // The same name and score again give the same claim key, so the first claim comes back.
  const Added claimedAgain = store_->add(claim("c", 13), kNow + 1);
  EXPECT_TRUE(claimedAgain.existing);
  EXPECT_EQ(claimedAgain.entry.id, claimed.entry.id);
  // Changing the score or the name gives another claim key, so each of these is a new claim.
  EXPECT_FALSE(store_->add(claim("c", 14), kNow).existing);
  EXPECT_FALSE(store_->add(claim("d", 13), kNow).existing);
  // The claims just added are on their own board, so the all-time count is unchanged.
  EXPECT_EQ(store_->list(slice).size(), 1u);
}

TEST_P(StoreContract, ClaimsStandOnABoardOfTheirOwnRankedAmongThemselvesOnly) {
  add("game", 13);
  // The highest possible int32 score as a claim: if claims leaked onto the game boards it would
  // top them, and the lowestScore check below would find it.
  store_->add(claim("big", 2'147'483'647), kNow);
  store_->add(claim("small", 9), kNow);
  add("better game", 20);
  Slice slice;
  slice.now = kNow;
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"better game:1", "game:2"}));
  slice.board = Board::thisMonth;
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"better game:1", "game:2"}));
  // No game reaches 1000, and the claim that does is not on this board, so the listing is empty.
  slice.lowestScore = 1000;
  slice.board = Board::allTime;
  EXPECT_TRUE(store_->list(slice).empty());
  slice.lowestScore = 0;
  slice.board = Board::claims;
  const std::vector<Entry> claims = store_->list(slice);
  EXPECT_EQ(ranked(claims), (Names{"big:1", "small:2"}));
  EXPECT_EQ(claims[0].proof, Proof::passwordOnly);
  // A claim's own rank is among the claims; the name search knows only games.
  EXPECT_EQ(store_->find(claims[1].id)->rank, 2);
  // `aroundName` searches the all-time board, which holds no claims.
  EXPECT_TRUE(store_->aroundName("big", 2).empty());
  EXPECT_EQ(ranked(store_->aroundName("game", 2)), (Names{"better game:1", "game:2"}));
}

TEST_P(StoreContract, ARemovedKeyIsBarredUntilTheBarIsLifted) {
  const Entry game = add("a", 13, kNow, "one game");
  const Entry claimed = store_->add(claim("c", 13), kNow).entry;
  // `allowAgain` false removes the entry and bars its key; claims are barred as games are.
  EXPECT_EQ(store_->remove(game.id, false), Removal::removed);
  EXPECT_EQ(store_->remove(claimed.id, false), Removal::removed);
  for (const NewEntry& entry : {replayed("b", 13, "one game"), claim("c", 13)}) {
    // A barred key is answered with nothing kept: `existing` stays false and `barredAs` names the
    // removed entry.
    const Added barred = store_->add(entry, kNow + 1);
    EXPECT_FALSE(barred.existing);
    // A replayed entry's bar points at the game's old number, a claim's at the claim's.
    EXPECT_EQ(barred.barredAs, entry.proof == Proof::replayed ? game.id : claimed.id);
  }
  Slice slice;
  slice.now = kNow;
  EXPECT_TRUE(store_->list(slice).empty());
  slice.board = Board::claims;
  EXPECT_TRUE(store_->list(slice).empty());
  // Another key is not barred.
  EXPECT_EQ(store_->add(claim("c", 14), kNow).barredAs, 0);

  // The entry is already gone, so remove with `allowAgain` lifts its bar instead. A second call
  // finds neither entry nor bar and answers `nothing`.
  EXPECT_EQ(store_->remove(game.id, true), Removal::barLifted);
  EXPECT_EQ(store_->remove(game.id, true), Removal::nothing);
  const Added back = store_->add(replayed("b", 13, "one game"), kNow + 2);
  EXPECT_EQ(back.barredAs, 0);
  // Numbers are not reused: the game kept again gets a new id, above every id given before.
  EXPECT_GT(back.entry.id, claimed.id);
  // Removed with --allow-again, a game is not barred.
  EXPECT_EQ(store_->remove(back.entry.id, true), Removal::removed);
  EXPECT_EQ(store_->add(replayed("b", 13, "one game"), kNow + 3).barredAs, 0);
  // `claimed` is already removed; remove without `allowAgain` finds no entry and answers
  // `nothing`. The bar is left as it was.
  EXPECT_EQ(store_->remove(claimed.id, false), Removal::nothing);
}

TEST_P(StoreContract, AnEntryIsFoundWithItsRecordDateProofAndRank) {
  add("a", 20);
  // A key with an embedded NUL, 4 bytes long, checks that keys, like records, are kept as bytes.
  const Entry added = add("b", 13, kNow, std::string("ke\0y", 4));
  const std::optional<Entry> found = store_->find(added.id);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "b");
  EXPECT_EQ(found->record, std::string("rec\0ord of ke\0y", 15));
  EXPECT_EQ(found->key, std::string("ke\0y", 4));
  EXPECT_TRUE(found->listed);
  EXPECT_EQ(found->proof, Proof::replayed);
  EXPECT_EQ(found->year, 1);
  EXPECT_EQ(found->month, 5);
  EXPECT_EQ(found->week, 3);
  EXPECT_EQ(found->entered, kNow);
  // "a" at 20 is above it, so its all-time rank is 2.
  EXPECT_EQ(found->rank, 2);
  // An id never given is answered with nothing, not with an error.
  EXPECT_FALSE(store_->find(added.id + 100));
}

TEST_P(StoreContract, ANameIsFoundAtItsBestEntryAmongItsNeighbours) {
  // n10 down to n1 score 10 down to 1. The three "me" entries come after them, so the later "me"
  // at 7 has the higher id of the two 7s.
  for (int score = 10; score >= 1; --score) add("n" + std::to_string(score), score);
  add("me", 4);
  add("me", 7);
  add("me", 7);
  // The best of "me" is its first 7, after n7.
  EXPECT_EQ(ranked(store_->aroundName("me", 2)), (Names{"n8:3", "n7:4", "me:4", "me:4", "n6:7"}));
  EXPECT_TRUE(store_->aroundName("nobody", 2).empty());
  // At the top of the board there is nothing above, so only the one entry below comes back: the
  // answer is shorter than 2·around+1.
  EXPECT_EQ(ranked(store_->aroundName("n10", 1)), (Names{"n10:1", "n9:2"}));
}

TEST_P(StoreContract, RemovedEntriesLeaveTheBoardsAndTheirNumbersAreNotReused) {
  const Entry a = add("a", 5);
  const Entry b = add("b", 6);
  EXPECT_EQ(store_->remove(b.id, false), Removal::removed);
  // The second removal finds nothing: `allowAgain` is false, so no bar is lifted either.
  EXPECT_EQ(store_->remove(b.id, false), Removal::nothing);
  EXPECT_FALSE(store_->find(b.id));
  const Entry c = add("c", 7);
  EXPECT_GT(c.id, b.id);
  Slice slice;
  slice.now = kNow;
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"c:1", "a:2"}));
  // `a` is the answer from the time of its add, when it was alone on the board; returned entries
  // are not updated afterwards.
  EXPECT_EQ(a.rank, 1);
}

TEST_P(StoreContract, EntriesAreThereWhenTheStoreIsOpenedAgain) {
  add("a", 5);
  add("b", 6);
  // The first store is destroyed before the second opens, so the entries must come from the
  // database, not from anything the first store held.
  store_.reset();
  store_ = openStore(place_->address());
  Slice slice;
  slice.now = kNow;
  EXPECT_EQ(ranked(store_->list(slice)), (Names{"b:1", "a:2"}));
}

// Each step's change of the two boards' generations, as the store that wrote
// it and another store on the same database (another server) read them; an
// entry's answer carries its board's generation after its step.
TEST_P(StoreContract, EachBoardsGenerationGrowsWithEveryEntryAddedToItOrTakenOff) {
  // A second store on the same database stands for another server; each step's generations must be
  // seen there just as the writer sees them.
  const std::unique_ptr<Store> other = openStore(place_->address());
  // Made before the steps, so the removal steps below have a game and a claim to take off.
  const Entry game = add("a", 13, kNow, "one game");
  const Entry claimed = store_->add(claim("c", 13), kNow).entry;
  // Wrapped in an optional so adds and removals share one step type; removals answer an empty
  // optional.
  auto adding = [&](const NewEntry& entry) { return std::optional<Added>(store_->add(entry, kNow)); };
  // Checks the removal's answer inside the step; the empty optional tells the loop there is no
  // entry answer to check.
  auto removal = [&](std::int64_t id, bool allowAgain, Removal expected) {
    EXPECT_EQ(store_->remove(id, allowAgain), expected);
    return std::optional<Added>();
  };
  struct Step {
    const char* what;
    std::function<std::optional<Added>()> take;
    // The expected growth of each board's generation over the step, not its value.
    int proved;  // the change of each board's generation
    int claims;
  };
  // Only changes to what a board lists count. A repeat, a barred entry, a lifted bar and a removal
  // that finds nothing change no board. A removal without a bar still takes the claim off its
  // board, so it counts.
  const Step steps[] = {
      {"a new game", [&] { return adding(replayed("b", 14)); }, 1, 0},
      {"a game sent again", [&] { return adding(replayed("b", 1, "one game")); }, 0, 0},
      {"a new claim", [&] { return adding(claim("d", 7)); }, 0, 1},
      {"a claim sent again", [&] { return adding(claim("c", 13)); }, 0, 0},
      {"a game removed and barred",
       [&] { return removal(game.id, false, Removal::removed); },
       1, 0},
      {"a barred game sent again", [&] { return adding(replayed("b", 1, "one game")); }, 0, 0},
      {"a bar lifted",
       [&] { return removal(game.id, true, Removal::barLifted); },
       0, 0},
      {"a claim removed without a bar",
       [&] { return removal(claimed.id, true, Removal::removed); },
       0, 1},
      {"nothing removed",
       [&] { return removal(claimed.id, false, Removal::nothing); },
       0, 0},
      {"many entries at once",
       [&] {
         const NewEntry many[] = {replayed("e", 3), replayed("f", 4), claim("g", 5)};
         // addMany is not part of Store, so the cast reaches it on SqlStore; dynamic_cast on a
         // reference throws std::bad_cast if the store is no SqlStore. Three entries in one call
         // grow each board by one, not by one per entry.
         dynamic_cast<SqlStore&>(*store_).addMany(many, kNow);
         return std::optional<Added>();
       },
       1, 1},
  };
  for (const Step& step : steps) {
    // Read just before and just after the step, so only the step's own change is measured.
    const Generations before = store_->generations();
    const std::optional<Added> added = step.take();
    const Generations after = store_->generations();
    EXPECT_EQ(after.proved - before.proved, step.proved) << step.what;
    EXPECT_EQ(after.claims - before.claims, step.claims) << step.what;
    // The other store asks the database, so equal numbers show the generation is kept there and
    // not in the writing store.
    const Generations seen = other->generations();
    EXPECT_EQ(std::pair(seen.proved, seen.claims), std::pair(after.proved, after.claims))
        << step.what;
    if (added) {
      // A replayed entry's answer, and any answer that names a bar, carries the proved board's
      // generation; a claim's answer carries the claims' generation.
      const bool proved = added->entry.proof == Proof::replayed || added->barredAs != 0;
      EXPECT_EQ(added->generation, proved ? after.proved : after.claims) << step.what;
    }
  }
}

// Threads that add at once, each its own games and claims and some that
// other threads add too: each answer is a lone add's (a kept entry with its
// rank among those kept before it, or the one entry of its key), and each
// key is kept once.
TEST_P(StoreContract, EntriesAddedAtOnceAreEachAnsweredAsALoneAddIsAndKeptOnce) {
  // Twelve threads of ten adds each: 120 adds of 51 keys, two shared games, one shared claim, 36
  // own games and 12 own claims.
  constexpr int kThreads = 12;
  constexpr int kEach = 10;
  struct Sent {
    NewEntry entry;
    Added added;
  };
  std::vector<std::vector<Sent>> sent(kThreads);
  for (int thread = 0; thread < kThreads; ++thread) {
    for (int at = 0; at < kEach; ++at) {
      const std::string name = "t" + std::to_string(thread) + "." + std::to_string(at);
      // Scores stay between 0 and 10, so ties are many; thread 2's fifth entry, for instance,
      // scores (14 + 12) % 11 = 4.
      const std::int32_t score = (thread * 7 + at * 3) % 11;
      sent[static_cast<std::size_t>(thread)].push_back(
          {at % 3 == 0 ? replayed(name, score, "shared game " + std::to_string(at % 2))
           : at % 3 == 1 ? replayed(name, score)
                         : claim(at % 2 == 0 ? "shared claim" : name, 9),
           {}});
    }
  }
  // Each thread writes only the `added` fields of its own vector, and `sent` is not resized while
  // they run.
  std::vector<std::thread> threads;
  for (std::vector<Sent>& own : sent) {
    threads.emplace_back([&] {
      for (Sent& each : own) each.added = store_->add(each.entry, kNow);
    });
  }
  // Joined before any answer is read, so every thread's answers are complete when checked.
  for (std::thread& thread : threads) thread.join();

  // Answers grouped by key, to check that exactly one add kept each key and every other add was
  // answered with that entry.
  std::map<std::string, std::vector<const Added*>> byKey;
  for (const std::vector<Sent>& own : sent) {
    for (const Sent& each : own) {
      byKey[each.entry.key].push_back(&each.added);
      EXPECT_EQ(each.added.barredAs, 0);
      EXPECT_EQ(each.added.entry.key, each.entry.key);
      // A repeated key is answered with the entry as first kept, whose name may be another
      // thread's; only the add that kept it must show its own name.
      if (!each.added.existing) {
        EXPECT_EQ(each.added.entry.name, each.entry.name);
      }
    }
  }
  // Each kept entry's score and the rank its add reported, ordered by id.
  std::map<std::int64_t, std::pair<std::int32_t, std::int64_t>> kept;  // id: score, rank
  for (const auto& [key, answers] : byKey) {
    // Counts the answers that kept the key; exactly one must have, and all must share its id.
    int first = 0;
    for (const Added* added : answers) {
      first += added->existing ? 0 : 1;
      EXPECT_EQ(added->entry.id, answers.front()->entry.id) << key;
      if (!added->existing) kept[added->entry.id] = {added->entry.score, added->entry.rank};
    }
    EXPECT_EQ(first, 1) << key;
  }
  // A kept entry's rank counts the entries of its board kept before it with
  // a higher score.
  for (const auto& [id, scoreAndRank] : kept) {
    const bool claims = store_->find(id)->proof == Proof::passwordOnly;
    std::int64_t above = 0;
    for (const auto& [earlier, other] : kept) {
      // The map is ordered by id, so the loop stops at the first id not below this one.
      if (earlier >= id) break;
      // The board is read back from the stored proof, since a kept entry's answer may come from
      // either kind of add.
      const bool sameBoard = (store_->find(earlier)->proof == Proof::passwordOnly) == claims;
      if (sameBoard && other.first > scoreAndRank.first) ++above;
    }
    EXPECT_EQ(scoreAndRank.second, 1 + above) << "entry " << id;
  }
  Slice slice;
  slice.now = kNow;
  // Large enough to take each board in one page, so the count below covers every kept entry.
  slice.count = 1000;
  std::size_t listed = store_->list(slice).size();
  slice.board = Board::claims;
  listed += store_->list(slice).size();
  // Every key is on exactly one board once: 51 listed entries for 51 keys.
  EXPECT_EQ(listed, byKey.size());
}

// While another writer holds the store, entries queue behind the first; they
// are then kept together, a key given twice among them kept once. An entry
// the database refuses (here by a trigger of the test's) fails alone.
TEST_P(StoreContract, EntriesQueuedTogetherAreKeptTogetherAndAFaultyOneFailsAlone) {
  // Stores with their own file are reached here through sqlite3 directly; the others through SQL
  // sent by the place.
  const bool file = GetParam().ownFiles;
  // A trigger that aborts only inserts named "refused", so one entry of a queued group fails with
  // words the test can find. Its two forms are SQLite's RAISE(ABORT) and a PL/pgSQL trigger
  // function.
  const std::string refuse =
      file ? "CREATE TRIGGER refuse_one BEFORE INSERT ON entries WHEN NEW.name = 'refused' "
             "BEGIN SELECT RAISE(ABORT, 'this entry is refused'); END"
           : "CREATE FUNCTION refuse_one() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
             "IF NEW.name = 'refused' THEN RAISE 'this entry is refused'; END IF; "
             "RETURN NEW; END $$";
  // A second SQLite connection of the test's own: it makes the trigger and later holds the write
  // lock.
  sqlite3* holder = nullptr;
  if (file) {
    ASSERT_EQ(sqlite3_open(place_->address().c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, refuse.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  } else {
    // `sql` answers an empty string when the statement succeeded, and otherwise, presumably, the
    // error's words shown by the failing assertion.
    ASSERT_EQ(place_->sql(refuse), "");
    ASSERT_EQ(place_->sql("CREATE TRIGGER refuse_one BEFORE INSERT ON entries FOR EACH ROW "
                          "EXECUTE FUNCTION refuse_one()"),
              "");
  }
  // Made for both kinds, but only the PostgreSQL branches call `take`, `waiting` and `release`.
  support::TableLock lock(place_->address());
  struct Round {
    std::vector<NewEntry> queued;
  };
  // Each round queues several entries behind a leader. The first round repeats a game key and a
  // claim; the second adds two refused entries, one game and one claim, among good ones and a
  // repeated key.
  const Round rounds[] = {
      {{replayed("a", 5, "twice"), replayed("b", 6, "twice"), replayed("c", 7), claim("d", 8),
        claim("d", 8)}},
      {{replayed("e", 5), replayed("refused", 6), replayed("f", 7, "twice again"),
        replayed("g", 7, "twice again"), claim("refused", 8), claim("h", 8)}},
  };
  for (const Round& round : rounds) {
    if (file) {
      // BEGIN IMMEDIATE takes the file's write lock at once, so the store's writer must wait until
      // the ROLLBACK below.
      ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else {
      ASSERT_EQ(lock.take(), "");
    }
    // The first waits for the writer, the others queue behind it.
    std::thread first([&] { store_->add(replayed("leader", 1), kNow); });
    // Waits until the leader is inside the store: its writing connection lent out for SQLite, or a
    // session waiting on the lock for PostgreSQL. Entries started after that queue behind it.
    while (file ? store_->poolStats().inUse == 0 : lock.waiting() == 0) {
      std::this_thread::yield();
    }
    // Sized before the threads start, so each thread writes only its own slot and the vector never
    // reallocates.
    std::vector<std::optional<Added>> answers(round.queued.size());
    std::vector<std::thread> queued;
    for (std::size_t at = 0; at < round.queued.size(); ++at) {
      queued.emplace_back([&, at] {
        try {
          answers[at] = store_->add(round.queued[at], kNow);
        } catch (const StoreError& error) {
          EXPECT_NE(std::string(error.what()).find("this entry is refused"), std::string::npos)
              << error.what();
        }
      });
    }
    // Gives the queued threads time to reach the store while the write lock is still held, so they
    // queue behind the leader rather than each writing alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (file) {
      // The holder wrote nothing, so rolling back only releases the lock and lets the leader and
      // the queue go on.
      sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
      lock.release();
    }
    first.join();
    for (std::thread& thread : queued) thread.join();
    std::map<std::string, int> kept;
    for (std::size_t at = 0; at < answers.size(); ++at) {
      const NewEntry& entry = round.queued[at];
      if (entry.name == "refused") {
        // A refused entry must fail on its own: no answer, while the others of its group are kept.
        EXPECT_FALSE(answers[at]) << "a refused entry was answered";
        continue;
      }
      ASSERT_TRUE(answers[at]) << entry.name;
      EXPECT_EQ(answers[at]->entry.key, entry.key);
      if (!answers[at]->existing) {
        EXPECT_EQ(answers[at]->entry.name, entry.name);
        // Read back to show the answered entry was kept under that name, not only answered with
        // it.
        EXPECT_EQ(store_->find(answers[at]->entry.id)->name, entry.name);
      }
      // Counts, per key, the answers that kept it; each key of the round must be kept once.
      kept[entry.key] += answers[at]->existing ? 0 : 1;
    }
    for (const auto& [key, times] : kept) EXPECT_EQ(times, 1) << key;
  }
  // Closed only once the last round is done, since the same connection takes the lock again in
  // each round.
  if (holder) sqlite3_close(holder);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract,
                         testing::Values(support::kSqliteStore, support::kPostgresStore),
                         [](const testing::TestParamInfo<StoreKind>& kind) {
                           // The kind's name becomes the test's suffix, so each store's results
                           // are reported apart.
                           return std::string(kind.param.name);
                         });

// The SQLite store's file: its schema's version, and what it refuses.
class SqliteFile : public testing::Test {
 protected:
  // Opens a connection of its own for each call and closes it again, so the store under test
  // shares nothing with it. `sqlite3_exec` runs every statement of the text in turn.
  void execute(const char* sql) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &database), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);
  }
  std::int64_t pragma(const char* sql) {
    sqlite3* database = nullptr;
    sqlite3_open(path_.c_str(), &database);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, sql, -1, &statement, nullptr);
    sqlite3_step(statement);
    const std::int64_t value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return value;
  }
  // The store is made and destroyed inside the try, so "opened" means the constructor returned
  // without throwing.
  std::string refusal() {
    try {
      SqliteStore store(path_);
    } catch (const StoreError& error) {
      return error.what();
    }
    return "opened";
  }

  support::TestDirectory directory_;
  // Initialised after `directory_` because it is declared after it, so the directory exists when
  // its path is read.
  std::string path_ = (directory_.path() / "ranking.db").string();
};

TEST_F(SqliteFile, ANewFileHasTheCurrentSchemaInWriteAheadMode) {
  { SqliteStore store(path_); }
  // `user_version` is where the SQLite store keeps its schema's version.
  EXPECT_EQ(pragma("PRAGMA user_version"), kSchemaVersion);
  sqlite3* database = nullptr;
  sqlite3_open(path_.c_str(), &database);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(database, "PRAGMA journal_mode", -1, &statement, nullptr);
  sqlite3_step(statement);
  // The journal mode is read through a fresh connection, so "wal" here shows the mode was written
  // into the file, not only set on the store's connections.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
  sqlite3_finalize(statement);
  sqlite3_close(database);
}

TEST_F(SqliteFile, AFileOfALaterVersionOrOfAnotherProgramIsRefusedAndLeftAlone) {
  // 99 is simply above kSchemaVersion (6): a version this build does not know.
  execute("PRAGMA user_version = 99");
  EXPECT_NE(refusal().find("later version"), std::string::npos) << refusal();
  // The refused file keeps its version: nothing was migrated or rewritten.
  EXPECT_EQ(pragma("PRAGMA user_version"), 99);

  std::filesystem::remove(path_);
  execute("CREATE TABLE notes (text TEXT)");
  // A database with tables but no ranking's is refused as well.
  EXPECT_NE(refusal().find("not a ranking"), std::string::npos) << refusal();
  // And no ranking table was made in it.
  EXPECT_EQ(pragma("SELECT count(*) FROM sqlite_schema WHERE name = 'entries'"), 0);
}

// A file of version 1 with three entries: "old" of November (entered_month 202611) and "a" and "b"
// of December at scores tied at 20.
TEST_F(SqliteFile, AFileOfTheFirstVersionIsBroughtToTheCurrentOneWithItsEntries) {
  // The first version's schema, and three entries in it: two of December
  // 2026, one of November.
  execute(
      "CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
      "  score INTEGER NOT NULL, year INTEGER NOT NULL, month INTEGER NOT NULL,"
      "  week INTEGER NOT NULL, password TEXT NOT NULL,"
      "  proof TEXT NOT NULL CHECK (proof IN ('replayed', 'password only')),"
      "  entered INTEGER NOT NULL, entered_month INTEGER NOT NULL, record BLOB UNIQUE);"
      "CREATE INDEX entries_by_rank ON entries (score DESC, id);"
      "CREATE INDEX entries_by_month ON entries (entered_month, score DESC, id);"
      "CREATE INDEX entries_by_name ON entries (name, score DESC, id);"
      "INSERT INTO entries VALUES (1, 'old', 50, 0, 0, 0, 'P', 'replayed', 1794367000,"
      "  202611, x'01');"
      "INSERT INTO entries VALUES (2, 'a', 20, 0, 0, 0, 'P', 'replayed', 1796094000,"
      "  202612, x'02');"
      "INSERT INTO entries VALUES (3, 'b', 20, 0, 0, 0, 'P', 'replayed', 1796094100,"
      "  202612, x'03');"
      "PRAGMA user_version = 1;");
  // Opening migrates it to kSchemaVersion.
  SqliteStore store(path_);
  EXPECT_EQ(pragma("PRAGMA user_version"), kSchemaVersion);
  Slice slice;
  // The same moment as kNow, so December is this month.
  slice.now = 1'796'094'000;
  auto ranks = [&] {
    std::string shown;
    for (const Entry& entry : store.list(slice)) {
      shown += entry.name + ":" + std::to_string(entry.rank) + " ";
    }
    return shown;
  };
  // The migrated counts must give the same ranks as counting: old alone above, a and b tied at 2.
  EXPECT_EQ(ranks(), "old:1 a:2 b:2 ");
  slice.board = Board::thisMonth;
  // On December's board "old" is gone, so the tie is at 1.
  EXPECT_EQ(ranks(), "a:1 b:1 ");
  // The entries added and removed after the migration count as well.
  NewEntry entry;
  entry.name = "c";
  entry.score = 30;
  entry.proof = Proof::replayed;
  entry.key = "a game";
  entry.record = "a record";
  // Added after the migration, "c" at 30 tops December's board, which is still the slice's board
  // here.
  store.add(entry, slice.now);
  EXPECT_EQ(ranks(), "c:1 a:2 b:2 ");
  // Removing "old" from the all-time board must bring its counts down too, so a and b stay at 2
  // behind c.
  EXPECT_EQ(store.remove(1, false), Removal::removed);
  slice.board = Board::allTime;
  EXPECT_EQ(ranks(), "c:1 a:2 b:2 ");
}

// An older ranking that holds repeats: the won game entered three times in
// other bytes (at a terminal, with CR LF line ends), a claim made twice,
// besides another game and another claim. Entry 9 was removed.
struct OldEntry {
  // Entries of an older ranking, given with their numbers so the test can name which ones are set
  // aside.
  std::int64_t id;
  const char* name;
  std::int32_t score;
  // An empty record makes the entry a claim when it is inserted.
  std::string record;  // empty for a claim
};
std::vector<OldEntry> oldEntries() {
  // `recordOf` builds a record from game input; `terminal` chooses the record of a game played at
  // a terminal, another byte form of the same game.
  const auto record = [](const std::string& input, bool terminal) {
    return recordOf(input, terminal);
  };
  const std::string won = support::winningWeeks() + "5\n";
  std::string crlf;
  // The won game's input with each "\n" replaced by "\r\n": other bytes, the same game.
  for (char byte : won) crlf += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
  // Entries 3, 6 and 8 repeat entry 1's game in other bytes (at a terminal, with CR LF, with
  // trailing bytes), and 5 repeats claim 2 (same name, same score 13). Claim 7 scores 14 and so is
  // another claim.
  return {
      {1, "first", 13, record(won, false)},
      {2, "claim", 13, {}},
      {3, "terminal", 13, record(won, true)},
      {4, "later", 12, record(support::laterWinningWeeks() + "5\n", false)},
      {5, "claim", 13, {}},
      {6, "crlf", 13, record(crlf, false)},
      {7, "claim", 14, {}},
      {8, "other", 13, record(won + "trailing bytes\n", false)},
  };
}
// Entry 9 was given and then removed, so new entries must be numbered above 9.
constexpr std::int64_t kLastOldNumber = 9;

// `bytes` as hexadecimal digits, for an SQL literal.
std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  for (char byte : bytes) {
    digits += kDigits[static_cast<unsigned char>(byte) >> 4];
    digits += kDigits[static_cast<unsigned char>(byte) & 0xf];
  }
  return digits;
}

// The INSERT of an old entry into a table of the older schemas, a record
// written by `blob` from its hexadecimal digits.
std::string insertOld(const OldEntry& old, std::string (*blob)(const std::string&)) {
  // The old schemas have no key column, so a claim is told by its empty record. It is inserted
  // with no date, proof "password only" and a NULL record; a game with date 1/5/3 and its record.
  const bool claim = old.record.empty();
  return "INSERT INTO entries (id, name, score, year, month, week, password, proof, entered, "
         "entered_month, record) VALUES (" +
         std::to_string(old.id) + ", '" + old.name + "', " + std::to_string(old.score) + ", " +
         (claim ? "0, 0, 0" : "1, 5, 3") + ", 'P', '" + (claim ? "password only" : "replayed") +
         "', " + std::to_string(kNow) + ", " + std::to_string(monthOf(kNow)) + ", " +
         (claim ? std::string("NULL") : blob(hex(old.record))) + ")";
}

// What the migration made of the old entries: the repeats set aside, one
// entry a game and a claim on the boards, the records kept, the numbers
// going on after the last one given.
void expectMigrated(Store& store) {
  // 3, 5, 6 and 8 are the later entries of a game or claim entered before; the earliest of each
  // key stays on the boards.
  EXPECT_EQ(store.setAsideWhenOpened(), (std::vector<std::int64_t>{3, 5, 6, 8}));
  Slice slice;
  slice.now = kNow;
  auto shown = [&] {
    std::string names;
    for (const Entry& entry : store.list(slice)) {
      names += std::to_string(entry.id) + entry.name + ":" + std::to_string(entry.rank) + " ";
    }
    return names;
  };
  // Only the first entry of the won game (1) and the other game (4) remain on the all-time board.
  EXPECT_EQ(shown(), "1first:1 4later:2 ");
  slice.board = Board::thisMonth;
  EXPECT_EQ(shown(), "1first:1 4later:2 ");
  slice.board = Board::claims;
  // Claim 7 (14) ranks above claim 2 (13); claim 5 is set aside.
  EXPECT_EQ(shown(), "7claim:1 2claim:2 ");
  const std::vector<OldEntry> old = oldEntries();
  for (std::int64_t id : {3, 5, 6, 8}) {
    // A set-aside entry is still in the store, unlisted and unranked, with its record unchanged.
    const std::optional<Entry> kept = store.find(id);
    ASSERT_TRUE(kept) << id;
    EXPECT_FALSE(kept->listed) << id;
    EXPECT_EQ(kept->rank, 0) << id;
    EXPECT_EQ(kept->record, old[static_cast<std::size_t>(id - 1)].record) << id;
  }
  // The won game comes back in yet other bytes: the first entry holds it.
  NewEntry again;
  again.name = "again";
  again.score = 13;
  again.proof = Proof::replayed;
  // The same won game in yet other bytes: a leading space and another last line. Its key is the
  // identity its replay gives, the key a server would send.
  again.record = recordOf(" " + support::winningWeeks() + "7\n", false);
  again.key = replayRecord(again.record).identity;
  const Added repeated = store.add(again, kNow);
  EXPECT_TRUE(repeated.existing);
  // The game is already held by entry 1, so the repeat is answered with it.
  EXPECT_EQ(repeated.entry.id, 1);
  again.record = recordOf(support::otherWonGame(1), false);
  again.key = replayRecord(again.record).identity;
  const Added added = store.add(again, kNow);
  EXPECT_FALSE(added.existing);
  // A new game is numbered past 9, even though 9 was removed before the migration.
  EXPECT_GT(added.entry.id, kLastOldNumber);
}

// Version 2 kept a count of entries per score and month, kept by triggers; the migration must add
// keys and set repeats aside as version 1's does.
TEST_F(SqliteFile, ARankingOfTheSecondVersionGetsItsKeysAndSetsItsRepeatsAside) {
  // The second version's schema: the first's, and the counts of each score.
  std::string sql =
      "CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
      "  score INTEGER NOT NULL, year INTEGER NOT NULL, month INTEGER NOT NULL,"
      "  week INTEGER NOT NULL, password TEXT NOT NULL,"
      "  proof TEXT NOT NULL CHECK (proof IN ('replayed', 'password only')),"
      "  entered INTEGER NOT NULL, entered_month INTEGER NOT NULL, record BLOB UNIQUE);"
      "CREATE INDEX entries_by_rank ON entries (score DESC, id);"
      "CREATE INDEX entries_by_month ON entries (entered_month, score DESC, id);"
      "CREATE INDEX entries_by_name ON entries (name, score DESC, id);"
      "CREATE TABLE score_counts (board_month INTEGER NOT NULL, score INTEGER NOT NULL,"
      "  entries INTEGER NOT NULL, PRIMARY KEY (board_month, score)) WITHOUT ROWID;"
      "CREATE TRIGGER entries_counted AFTER INSERT ON entries BEGIN"
      "  INSERT INTO score_counts VALUES (0, NEW.score, 1), (NEW.entered_month, NEW.score, 1)"
      "    ON CONFLICT DO UPDATE SET entries = entries + 1;"
      "END;"
      "CREATE TRIGGER entries_uncounted AFTER DELETE ON entries BEGIN"
      "  UPDATE score_counts SET entries = entries - 1"
      "    WHERE board_month IN (0, OLD.entered_month) AND score = OLD.score;"
      "  DELETE FROM score_counts"
      "    WHERE board_month IN (0, OLD.entered_month) AND score = OLD.score AND entries = 0;"
      "END;";
  for (const OldEntry& old : oldEntries()) {
    // SQLite's blob literal: x'...' with the hexadecimal digits.
    sql += insertOld(old, [](const std::string& digits) { return "x'" + digits + "'"; }) + ";";
  }
  // AUTOINCREMENT remembers the highest id it gave, so 9 inserted and deleted makes the next id 10
  // or above.
  sql +=
      "INSERT INTO entries (id, name, score, year, month, week, password, proof, entered,"
      "  entered_month) VALUES (9, 'gone', 1, 0, 0, 0, 'P', 'password only', 0, 202612);"
      "DELETE FROM entries WHERE id = 9;"
      "PRAGMA user_version = 2;";
  execute(sql.c_str());
  SqliteStore store(path_);
  EXPECT_EQ(pragma("PRAGMA user_version"), kSchemaVersion);
  expectMigrated(store);
  // Opened again, it has nothing more to say.
  EXPECT_TRUE(SqliteStore(path_).setAsideWhenOpened().empty());
}

// The third version, whose unique index and bars held the whole key: the
// digests are made, so the kept key is still one entry and the barred one
// still barred.
TEST_F(SqliteFile, ARankingOfTheThirdVersionKeepsItsKeysAndBarsByTheirDigests) {
  // Version 3 keyed entries and bars by the whole key; the migration keys them by digests, so the
  // kept key and the barred key must still be found.
  execute(
      "CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
      "  score INTEGER NOT NULL, year INTEGER NOT NULL, month INTEGER NOT NULL,"
      "  week INTEGER NOT NULL, password TEXT NOT NULL, proof TEXT NOT NULL,"
      "  board TEXT NOT NULL, game_key BLOB NOT NULL, entered INTEGER NOT NULL,"
      "  entered_month INTEGER NOT NULL, record BLOB);"
      "CREATE INDEX entries_by_rank ON entries (board, score DESC, id);"
      "CREATE INDEX entries_by_month ON entries (board, entered_month, score DESC, id);"
      "CREATE INDEX entries_by_name ON entries (board, name, score DESC, id);"
      "CREATE UNIQUE INDEX entries_by_key ON entries (board, game_key) WHERE board <> 'none';"
      "CREATE TABLE score_counts (board TEXT NOT NULL, board_month INTEGER NOT NULL,"
      "  score INTEGER NOT NULL, entries INTEGER NOT NULL,"
      "  PRIMARY KEY (board, board_month, score)) WITHOUT ROWID;"
      "CREATE TRIGGER entries_counted AFTER INSERT ON entries WHEN NEW.board <> 'none' BEGIN"
      "  INSERT INTO score_counts VALUES (NEW.board, 0, NEW.score, 1),"
      "    (NEW.board, NEW.entered_month, NEW.score, 1)"
      "    ON CONFLICT DO UPDATE SET entries = entries + 1;"
      "END;"
      "CREATE TRIGGER entries_uncounted AFTER DELETE ON entries WHEN OLD.board <> 'none' BEGIN"
      "  UPDATE score_counts SET entries = entries - 1 WHERE board = OLD.board"
      "    AND board_month IN (0, OLD.entered_month) AND score = OLD.score;"
      "  DELETE FROM score_counts WHERE board = OLD.board"
      "    AND board_month IN (0, OLD.entered_month) AND score = OLD.score AND entries = 0;"
      "END;"
      "CREATE TABLE barred (board TEXT NOT NULL, game_key BLOB NOT NULL,"
      "  entry INTEGER NOT NULL UNIQUE, name TEXT NOT NULL, score INTEGER NOT NULL,"
      "  removed INTEGER NOT NULL, PRIMARY KEY (board, game_key));"
      "INSERT INTO entries VALUES (1, 'kept', 20, 1, 5, 3, 'PPPPPPPP', 'replayed', 'proved',"
      "  CAST('kept game' AS BLOB), 1796094000, 202612, x'00');"
      "INSERT INTO entries VALUES (2, 'removed', 30, 1, 5, 3, 'PPPPPPPP', 'replayed', 'proved',"
      "  CAST('removed game' AS BLOB), 1796094000, 202612, x'01');"
      "DELETE FROM entries WHERE id = 2;"
      "INSERT INTO barred VALUES ('proved', CAST('removed game' AS BLOB), 2, 'removed', 30, 1);"
      "PRAGMA user_version = 3;");
  SqliteStore store(path_);
  // The kept game's key again: answered with entry 1.
  const Added again = store.add(StoreContract::replayed("again", 20, "kept game"), kNow);
  EXPECT_TRUE(again.existing);
  EXPECT_EQ(again.entry.id, 1);
  // The removed game's key still meets its bar, naming entry 2.
  EXPECT_EQ(store.add(StoreContract::replayed("again", 30, "removed game"), kNow).barredAs, 2);
  // Lifting the bar works on the migrated bar as on a new one.
  EXPECT_EQ(store.remove(2, true), Removal::barLifted);
  EXPECT_FALSE(store.add(StoreContract::replayed("back", 30, "removed game"), kNow).existing);
  Slice slice;
  slice.now = kNow;
  // "back" at 30 ranks above "kept" at 20.
  EXPECT_EQ(StoreContract::ranked(store.list(slice)), (Names{"back:1", "kept:2"}));
  EXPECT_EQ(pragma("PRAGMA user_version"), kSchemaVersion);
}

// A ranking of the version before the counts of buckets: entries whose
// scores lie far apart (in other buckets of every grain), one of last month,
// and two claims, written by `insert` as each older schema takes them; each
// record written as `blob` makes bytes of its text.
std::vector<std::string> entriesBeforeBuckets(std::string (*blob)(const std::string&)) {
  // Scores spread far apart, so every grain of buckets is crossed; "e" is of last month, and "x"
  // and "y" are claims.
  struct Old {
    const char* name;
    std::int32_t score;
    std::int64_t entered;
    bool claim;
  };
  // With no ids given, they are numbered 1 to 7 in this order, which the checks below rely on (c
  // is 3, a is 1).
  const Old old[] = {
      {"a", 2'000'000'000, kNow, false},
      {"b", 70'000, kNow, false},
      {"c", 300, kNow, false},
      {"d", 5, kNow, false},
      {"e", 300, kLastMonth, false},
      {"x", 1'000'000'000, kNow, true},
      {"y", 7, kNow, true},
  };
  std::vector<std::string> inserts;
  for (const Old& each : old) {
    const std::string name = each.name;
    // The game_digest written here is only the blob of a text; what matters is that each entry's
    // differs.
    inserts.push_back(
        "INSERT INTO entries (name, score, year, month, week, password, proof, entered, "
        "entered_month, record, board, game_key, game_digest) VALUES ('" +
        name + "', " + std::to_string(each.score) + ", 1, 5, 3, 'PPPPPPPP', '" +
        (each.claim ? "password only" : "replayed") + "', " + std::to_string(each.entered) + ", " +
        std::to_string(monthOf(each.entered)) + ", " +
        (each.claim ? std::string("NULL") : blob("record of " + name)) + ", '" +
        (each.claim ? "claims" : "proved") + "', " + blob("key of " + name) + ", " +
        blob("digest of " + name) + ")");
  }
  return inserts;
}

// What the migration made of them: the ranks summed from the new counts, on
// every board, before and after an entry is added and one removed; and the
// records found by their bytes.
void expectBucketsMigrated(Store& store) {
  // Shows each entry as name, its rank on the listed board, and its all-time (or claims') rank
  // from `find`.
  auto shown = [&](Board board, std::int64_t now) {
    Slice slice;
    slice.board = board;
    slice.now = now;
    std::string names;
    for (const Entry& entry : store.list(slice)) {
      names += entry.name + ":" + std::to_string(entry.rank) + ":" +
               std::to_string(store.find(entry.id)->rank) + " ";
    }
    return names;
  };
  EXPECT_EQ(shown(Board::allTime, kNow), "a:1:1 b:2:2 c:3:3 e:3:3 d:5:5 ");
  // "d" is 4th on this month's board, since "e" of last month is not on it, but 5th of all time.
  EXPECT_EQ(shown(Board::thisMonth, kNow), "a:1:1 b:2:2 c:3:3 d:4:5 ");
  // Last month's board has only "e", ranked 1 there and 3 of all time, tied with "c".
  EXPECT_EQ(shown(Board::thisMonth, kLastMonth), "e:1:3 ");
  EXPECT_EQ(shown(Board::claims, kNow), "x:1:1 y:2:2 ");
  EXPECT_EQ(store.entryWithRecord("record of c"), 3);
  // A claim has no record, so no record finds it.
  EXPECT_FALSE(store.entryWithRecord("record of x"));
  NewEntry later;
  later.name = "f";
  // 65,536 is one of the bucket edges listed in the ranks test; only "a" and "b" score above it,
  // so its rank is 3.
  later.score = 65'536;
  later.proof = Proof::replayed;
  later.key = "key of f";
  later.record = "record of f";
  EXPECT_EQ(store.add(later, kNow).entry.rank, 3);
  // Removing "a" moves every rank up one except those tied with another that stays, which checks
  // the counts are brought down with the removal.
  EXPECT_EQ(store.remove(1, false), Removal::removed);
  EXPECT_EQ(shown(Board::allTime, kNow), "b:1:1 f:2:2 c:3:3 e:3:3 d:5:5 ");
  EXPECT_EQ(shown(Board::thisMonth, kNow), "b:1:1 f:2:2 c:3:3 d:4:5 ");
}

// The fourth version, whose ranks were summed over each score above: the
// counts of the buckets are made from its entries, and its records' digests.
TEST_F(SqliteFile, ARankingOfTheFourthVersionGetsTheCountsOfItsBucketsAndItsRecordsDigests) {
  std::string sql =
      "CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
      "  score INTEGER NOT NULL, year INTEGER NOT NULL, month INTEGER NOT NULL,"
      "  week INTEGER NOT NULL, password TEXT NOT NULL, proof TEXT NOT NULL,"
      "  board TEXT NOT NULL, game_key BLOB NOT NULL, entered INTEGER NOT NULL,"
      "  entered_month INTEGER NOT NULL, record BLOB,"
      "  game_digest BLOB NOT NULL DEFAULT x'');"
      "CREATE INDEX entries_by_rank ON entries (board, score DESC, id);"
      "CREATE INDEX entries_by_month ON entries (board, entered_month, score DESC, id);"
      "CREATE INDEX entries_by_name ON entries (board, name, score DESC, id);"
      "CREATE UNIQUE INDEX entries_by_key ON entries (board, game_digest) WHERE board <> 'none';"
      "CREATE TABLE score_counts (board TEXT NOT NULL, board_month INTEGER NOT NULL,"
      "  score INTEGER NOT NULL, entries INTEGER NOT NULL,"
      "  PRIMARY KEY (board, board_month, score)) WITHOUT ROWID;"
      "CREATE TRIGGER entries_counted AFTER INSERT ON entries WHEN NEW.board <> 'none' BEGIN"
      "  INSERT INTO score_counts VALUES (NEW.board, 0, NEW.score, 1),"
      "    (NEW.board, NEW.entered_month, NEW.score, 1)"
      "    ON CONFLICT DO UPDATE SET entries = entries + 1;"
      "END;"
      "CREATE TRIGGER entries_uncounted AFTER DELETE ON entries WHEN OLD.board <> 'none' BEGIN"
      "  UPDATE score_counts SET entries = entries - 1 WHERE board = OLD.board"
      "    AND board_month IN (0, OLD.entered_month) AND score = OLD.score;"
      "  DELETE FROM score_counts WHERE board = OLD.board"
      "    AND board_month IN (0, OLD.entered_month) AND score = OLD.score AND entries = 0;"
      "END;"
      "CREATE TABLE barred (board TEXT NOT NULL, game_digest BLOB NOT NULL,"
      "  entry INTEGER NOT NULL UNIQUE, name TEXT NOT NULL, score INTEGER NOT NULL,"
      "  removed INTEGER NOT NULL, PRIMARY KEY (board, game_digest));";
  // Version 4's blobs are written as text cast to BLOB.
  for (const std::string& insert : entriesBeforeBuckets(
           [](const std::string& text) { return "CAST('" + text + "' AS BLOB)"; })) {
    sql += insert + ";";
  }
  sql += "PRAGMA user_version = 4;";
  execute(sql.c_str());
  SqliteStore store(path_);
  EXPECT_EQ(pragma("PRAGMA user_version"), kSchemaVersion);
  expectBucketsMigrated(store);
}

// The fifth version, before the boards' generations (the current schema
// without them): they are made from 0 and grow with the next entry.
TEST_F(SqliteFile, ARankingOfTheFifthVersionGetsTheGenerationsOfItsBoards) {
  // Version 5 is made from a current file with one entry by dropping its generations table and
  // setting the version back.
  SqliteStore(path_).add(StoreContract::replayed("kept", 20), kNow);
  execute("DROP TABLE board_generations; PRAGMA user_version = 5;");
  SqliteStore store(path_);
  EXPECT_EQ(pragma("PRAGMA user_version"), kSchemaVersion);
  // The generations table is made afresh, starting from 0.
  EXPECT_EQ(store.generations().proved, 0);
  const Added added = store.add(StoreContract::replayed("new", 30), kNow);
  // "new" at 30 ranks above "kept" at 20; the counts kept through the migration still hold.
  EXPECT_EQ(added.entry.rank, 1);
  // The first entry after the migration brings the proved board from 0 to 1.
  EXPECT_EQ(added.generation, 1);
  EXPECT_EQ(std::pair(store.generations().proved, store.generations().claims), std::pair(1L, 0L));
}

// Another process holds the file's write lock, so an entry waits for it; the
// pages are read meanwhile, on connections of their own.
TEST_F(SqliteFile, PagesAreReadWhileAnEntryWaitsToBeWritten) {
  SqliteStore store(path_);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // Another connection holds the write lock, so the store's add cannot commit until it is rolled
  // back.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread writer([&] {
    // The add may give up waiting and throw; either way the thread ends.
    try {
      store.add(StoreContract::replayed("waiting", 13), kNow);
    } catch (const StoreError&) {
    }
  });
  while (store.poolStats().inUse == 0) std::this_thread::yield();
  Slice slice;
  slice.now = kNow;
  // The page is read on a reading connection while the add waits, and sees no entry.
  EXPECT_TRUE(store.list(slice).empty());
  // Still one connection in use: the add was still waiting when the page came back.
  EXPECT_EQ(store.poolStats().inUse, 1) << "the page was read only once the entry gave up";
  // Releases the lock, so the waiting add can commit.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  writer.join();
  // The entry is listed after the add's thread ends.
  EXPECT_EQ(store.list(slice).size(), 1u);
}

TEST_F(SqliteFile, AFileThatIsNoDatabaseIsRefused) {
  { std::ofstream(path_) << "not a database, only some words that are long enough to be read"; }
  EXPECT_NE(refusal(), "opened");
}

// A PostgreSQL database of the tests' shared cluster, made for one test.
class PostgresDatabase : public testing::Test {
 protected:
  // The tests' PostgreSQL cluster may be missing; the test is then skipped with the reason.
  void SetUp() override {
    std::string why;
    place_ = support::kPostgresStore.make(directory_.path().string(), why);
    if (!place_) GTEST_SKIP() << why;
  }

  // What opening the store says: "opened", or why it refused.
  std::string refusal() {
    try {
      // The store is destroyed at the end of the try, so "opened" means the constructor returned.
      PostgresStore store(place_->address());
      return "opened";
    } catch (const StoreError& error) {
      return error.what();
    }
  }

  support::TestDirectory directory_;
  std::unique_ptr<StorePlace> place_;
};

TEST_F(PostgresDatabase, ServersStartingAtOnceOnAnEmptyDatabaseMakeItsSchemaOnce) {
  constexpr int kServers = 6;
  std::vector<std::string> opened(kServers);
  std::vector<std::thread> servers;
  for (int at = 0; at < kServers; ++at) {
    // Six stores open at once on an empty database, each on its own thread, as servers started
    // together would.
    servers.emplace_back([&, at] { opened[static_cast<std::size_t>(at)] = refusal(); });
  }
  for (std::thread& server : servers) server.join();
  // Every store opened: none failed for another making the schema at the same time.
  EXPECT_EQ(opened, std::vector<std::string>(kServers, "opened"));
  // One version row, of this build's version.
  EXPECT_EQ(place_->sql("DO $$ BEGIN IF (SELECT array_agg(version) FROM ranking_schema) <> "
                        "ARRAY[" +
                        std::to_string(kPostgresSchemaVersion) +
                        "] THEN RAISE 'not one version row'; END IF; END $$"),
            "");
}

TEST_F(PostgresDatabase, ADatabaseOfALaterVersionIsRefusedAndLeftAlone) {
  EXPECT_EQ(refusal(), "opened");
  // One version above this build's.
  EXPECT_EQ(place_->sql("UPDATE ranking_schema SET version = version + 1"), "");
  // The refusal names both versions, the database's and this build's.
  EXPECT_EQ(refusal(), "the ranking was written by a later version (schema " +
                           std::to_string(kPostgresSchemaVersion + 1) + "; this one knows up to " +
                           std::to_string(kPostgresSchemaVersion) + ")");
  // Back at the current version, the database opens again: the refusal changed nothing in it.
  EXPECT_EQ(place_->sql("UPDATE ranking_schema SET version = version - 1"), "");
  EXPECT_EQ(refusal(), "opened");
}

// PostgreSQL's first version keyed entries by a digest of the record; the migration must set
// repeats aside and number on after 9, as SQLite's does.
TEST_F(PostgresDatabase, ARankingOfTheFirstVersionGetsItsKeysAndSetsItsRepeatsAside) {
  // The first version's schema, one statement at a time.
  std::vector<std::string> sql = {
      "CREATE TABLE ranking_schema (version integer NOT NULL)",
      "INSERT INTO ranking_schema VALUES (1)",
      "CREATE TABLE entries ("
      "  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
      "  name text NOT NULL, score integer NOT NULL, year integer NOT NULL,"
      "  month integer NOT NULL, week integer NOT NULL, password text NOT NULL,"
      "  proof text NOT NULL CHECK (proof IN ('replayed', 'password only')),"
      "  entered bigint NOT NULL, entered_month integer NOT NULL CHECK (entered_month > 0),"
      "  record bytea,"
      "  record_digest bytea GENERATED ALWAYS AS (sha256(record)) STORED UNIQUE)",
      "CREATE INDEX entries_by_rank ON entries (score DESC, id)",
      "CREATE INDEX entries_by_month ON entries (entered_month, score DESC, id)",
      "CREATE INDEX entries_by_name ON entries (name, score DESC, id)",
      "CREATE TABLE score_counts (board_month integer NOT NULL, score integer NOT NULL,"
      "  entries bigint NOT NULL, PRIMARY KEY (board_month, score))",
      "CREATE FUNCTION entries_counted() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
      "  IF TG_OP = 'INSERT' THEN"
      "    INSERT INTO score_counts VALUES (0, NEW.score, 1) ON CONFLICT (board_month, score)"
      "      DO UPDATE SET entries = score_counts.entries + 1;"
      "    INSERT INTO score_counts VALUES (NEW.entered_month, NEW.score, 1)"
      "      ON CONFLICT (board_month, score) DO UPDATE SET entries = score_counts.entries + 1;"
      "  ELSE"
      "    UPDATE score_counts SET entries = entries - 1 WHERE board_month = 0 AND score = "
      "OLD.score;"
      "    UPDATE score_counts SET entries = entries - 1"
      "      WHERE board_month = OLD.entered_month AND score = OLD.score;"
      "  END IF;"
      "  RETURN NULL;"
      "END $$",
      "CREATE TRIGGER entries_counted AFTER INSERT OR DELETE ON entries"
      "  FOR EACH ROW EXECUTE FUNCTION entries_counted()",
  };
  for (const OldEntry& old : oldEntries()) {
    std::string insert =
        insertOld(old, [](const std::string& digits) { return "'\\x" + digits + "'::bytea"; });
    // The id column is GENERATED ALWAYS, so an explicit id needs OVERRIDING SYSTEM VALUE. The
    // first ") VALUES", 8 characters, is the end of the column list.
    insert.replace(insert.find(") VALUES"), 8, ") OVERRIDING SYSTEM VALUE VALUES");
    sql.push_back(insert);
  }
  // Sets the id sequence to 9, so new ids continue above the last old number.
  sql.push_back("SELECT setval(pg_get_serial_sequence('entries', 'id'), " +
                std::to_string(kLastOldNumber) + ")");
  for (const std::string& statement : sql) ASSERT_EQ(place_->sql(statement), "") << statement;
  PostgresStore store(place_->address());
  expectMigrated(store);
  // Only the opening that migrated reports the entries set aside.
  EXPECT_TRUE(PostgresStore(place_->address()).setAsideWhenOpened().empty());
}

// The second version, whose database made each key's digest and kept a
// score's count at nothing when its entries went: the digests stay, and the
// empty counts are deleted, as the counts that fall to nothing later are.
TEST_F(PostgresDatabase, ARankingOfTheSecondVersionKeepsItsDigestsAndDropsItsEmptyCounts) {
  // Version 2's triggers brought a score's count down to 0 and left it. After the migration no
  // zero count may remain, and one that falls to 0 later must go.
  const char* sql[] = {
      "CREATE TABLE ranking_schema (version integer NOT NULL)",
      "INSERT INTO ranking_schema VALUES (2)",
      "CREATE TABLE entries (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
      "  name text NOT NULL, score integer NOT NULL, year integer NOT NULL,"
      "  month integer NOT NULL, week integer NOT NULL, password text NOT NULL,"
      "  proof text NOT NULL, entered bigint NOT NULL, entered_month integer NOT NULL,"
      "  record bytea, board text NOT NULL, game_key bytea NOT NULL,"
      "  game_digest bytea GENERATED ALWAYS AS (sha256(game_key)) STORED)",
      "CREATE INDEX entries_by_rank ON entries (board, score DESC, id)",
      "CREATE INDEX entries_by_month ON entries (board, entered_month, score DESC, id)",
      "CREATE INDEX entries_by_name ON entries (board, name, score DESC, id)",
      "CREATE UNIQUE INDEX entries_by_key ON entries (board, game_digest) WHERE board <> 'none'",
      "CREATE TABLE score_counts (board text NOT NULL, board_month integer NOT NULL,"
      "  score integer NOT NULL, entries bigint NOT NULL,"
      "  PRIMARY KEY (board, board_month, score))",
      "CREATE FUNCTION entries_counted() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
      "  IF TG_OP = 'INSERT' THEN"
      "    IF NEW.board <> 'none' THEN"
      "      INSERT INTO score_counts VALUES (NEW.board, 0, NEW.score, 1)"
      "        ON CONFLICT (board, board_month, score)"
      "        DO UPDATE SET entries = score_counts.entries + 1;"
      "      INSERT INTO score_counts VALUES (NEW.board, NEW.entered_month, NEW.score, 1)"
      "        ON CONFLICT (board, board_month, score)"
      "        DO UPDATE SET entries = score_counts.entries + 1;"
      "    END IF;"
      "  ELSIF OLD.board <> 'none' THEN"
      "    UPDATE score_counts SET entries = entries - 1"
      "      WHERE board = OLD.board AND board_month = 0 AND score = OLD.score;"
      "    UPDATE score_counts SET entries = entries - 1"
      "      WHERE board = OLD.board AND board_month = OLD.entered_month AND score = OLD.score;"
      "  END IF;"
      "  RETURN NULL;"
      "END $$",
      "CREATE TRIGGER entries_counted AFTER INSERT OR DELETE ON entries"
      "  FOR EACH ROW EXECUTE FUNCTION entries_counted()",
      "CREATE TABLE barred (board text NOT NULL, game_digest bytea NOT NULL,"
      "  entry bigint NOT NULL UNIQUE, name text NOT NULL, score integer NOT NULL,"
      "  removed bigint NOT NULL, PRIMARY KEY (board, game_digest))",
      "INSERT INTO entries (name, score, year, month, week, password, proof, entered,"
      "  entered_month, record, board, game_key) VALUES"
      "  ('kept', 20, 1, 5, 3, 'PPPPPPPP', 'replayed', 1796094000, 202612, '\\x00', 'proved',"
      "  convert_to('kept game', 'UTF8')),"
      "  ('removed', 30, 1, 5, 3, 'PPPPPPPP', 'replayed', 1796094000, 202612, '\\x01', 'proved',"
      "  convert_to('removed game', 'UTF8'))",
      "DELETE FROM entries WHERE id = 2",
      "INSERT INTO barred VALUES ('proved', sha256(convert_to('removed game', 'UTF8')), 2,"
      "  'removed', 30, 1)",
  };
  for (const char* statement : sql) ASSERT_EQ(place_->sql(statement), "") << statement;
  PostgresStore store(place_->address());
  // No count at zero remains after opening.
  EXPECT_EQ(place_->sql("DO $$ BEGIN IF EXISTS (SELECT FROM score_counts WHERE entries = 0) "
                        "THEN RAISE 'an empty count is kept'; END IF; END $$"),
            "");
  // The kept game's key is still one entry, and the barred key still barred.
  const Added again = store.add(StoreContract::replayed("again", 20, "kept game"), kNow);
  EXPECT_TRUE(again.existing);
  EXPECT_EQ(again.entry.id, 1);
  EXPECT_EQ(store.add(StoreContract::replayed("again", 30, "removed game"), kNow).barredAs, 2);
  // Entry 1 was the only entry on a board, so once it is removed no count may remain.
  EXPECT_EQ(store.remove(1, true), Removal::removed);
  EXPECT_EQ(place_->sql("DO $$ BEGIN IF EXISTS (SELECT FROM score_counts) "
                        "THEN RAISE 'a count is kept for no entry'; END IF; END $$"),
            "");
}

// The third version, whose ranks were summed over each score above: the
// counts of the buckets are made from its entries, and its records' digests.
TEST_F(PostgresDatabase, ARankingOfTheThirdVersionGetsTheCountsOfItsBucketsAndItsRecordsDigests) {
  // Version 3 summed ranks over each score above; the migration makes the bucket counts and the
  // records' digests, and must rank as the fresh counts do.
  std::vector<std::string> sql = {
      "CREATE TABLE ranking_schema (version integer NOT NULL)",
      "INSERT INTO ranking_schema VALUES (3)",
      "CREATE TABLE entries (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
      "  name text NOT NULL, score integer NOT NULL, year integer NOT NULL,"
      "  month integer NOT NULL, week integer NOT NULL, password text NOT NULL,"
      "  proof text NOT NULL, entered bigint NOT NULL, entered_month integer NOT NULL,"
      "  record bytea, board text NOT NULL, game_key bytea NOT NULL,"
      "  game_digest bytea NOT NULL)",
      "CREATE INDEX entries_by_rank ON entries (board, score DESC, id)",
      "CREATE INDEX entries_by_month ON entries (board, entered_month, score DESC, id)",
      "CREATE INDEX entries_by_name ON entries (board, name, score DESC, id)",
      "CREATE UNIQUE INDEX entries_by_key ON entries (board, game_digest) WHERE board <> 'none'",
      "CREATE TABLE score_counts (board text NOT NULL, board_month integer NOT NULL,"
      "  score integer NOT NULL, entries bigint NOT NULL,"
      "  PRIMARY KEY (board, board_month, score))",
      "CREATE FUNCTION entries_counted() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
      "  IF TG_OP = 'INSERT' THEN"
      "    IF NEW.board <> 'none' THEN"
      "      INSERT INTO score_counts VALUES (NEW.board, 0, NEW.score, 1)"
      "        ON CONFLICT (board, board_month, score)"
      "        DO UPDATE SET entries = score_counts.entries + 1;"
      "      INSERT INTO score_counts VALUES (NEW.board, NEW.entered_month, NEW.score, 1)"
      "        ON CONFLICT (board, board_month, score)"
      "        DO UPDATE SET entries = score_counts.entries + 1;"
      "    END IF;"
      "  ELSIF OLD.board <> 'none' THEN"
      "    UPDATE score_counts SET entries = entries - 1"
      "      WHERE board = OLD.board AND board_month = 0 AND score = OLD.score;"
      "    UPDATE score_counts SET entries = entries - 1"
      "      WHERE board = OLD.board AND board_month = OLD.entered_month AND score = OLD.score;"
      "  END IF;"
      "  RETURN NULL;"
      "END $$",
      "CREATE TRIGGER entries_counted AFTER INSERT OR DELETE ON entries"
      "  FOR EACH ROW EXECUTE FUNCTION entries_counted()",
      "CREATE FUNCTION entries_emptied() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
      "  DELETE FROM score_counts WHERE board = OLD.board"
      "    AND board_month IN (0, OLD.entered_month) AND score = OLD.score AND entries = 0;"
      "  RETURN NULL;"
      "END $$",
      "CREATE TRIGGER entries_emptied AFTER DELETE ON entries"
      "  FOR EACH ROW WHEN (OLD.board <> 'none') EXECUTE FUNCTION entries_emptied()",
      "CREATE TABLE barred (board text NOT NULL, game_digest bytea NOT NULL,"
      "  entry bigint NOT NULL UNIQUE, name text NOT NULL, score integer NOT NULL,"
      "  removed bigint NOT NULL, PRIMARY KEY (board, game_digest))",
  };
  for (const std::string& insert : entriesBeforeBuckets(
           [](const std::string& text) { return "convert_to('" + text + "', 'UTF8')"; })) {
    sql.push_back(insert);
  }
  for (const std::string& statement : sql) ASSERT_EQ(place_->sql(statement), "") << statement;
  PostgresStore store(place_->address());
  expectBucketsMigrated(store);
  // A count of a bucket falls to nothing with its last entry, and goes.
  for (std::int64_t id = 2; id <= 8; ++id) store.remove(id, true);
  // With every entry gone, every bucket count and score count must have gone with its last entry.
  EXPECT_EQ(place_->sql("DO $$ BEGIN IF EXISTS (SELECT FROM score_buckets) OR EXISTS (SELECT "
                        "FROM score_counts) THEN RAISE 'a count is kept for no entry'; END IF; "
                        "END $$"),
            "");
}

// The fourth version, before the boards' generations (the current schema
// without them): they are made from 0 and grow with the next entry.
TEST_F(PostgresDatabase, ARankingOfTheFourthVersionGetsTheGenerationsOfItsBoards) {
  // Version 4 is made from a current database with one entry by dropping its generations table and
  // setting the version back.
  PostgresStore(place_->address()).add(StoreContract::replayed("kept", 20), kNow);
  ASSERT_EQ(place_->sql("DROP TABLE board_generations"), "");
  ASSERT_EQ(place_->sql("UPDATE ranking_schema SET version = 4"), "");
  PostgresStore store(place_->address());
  // The generations table is made afresh, starting from 0.
  EXPECT_EQ(store.generations().proved, 0);
  // A claim this time, so only the claims' generation grows.
  const Added added = store.add(StoreContract::claim("new", 30), kNow);
  EXPECT_EQ(added.generation, 1);
  EXPECT_EQ(std::pair(store.generations().proved, store.generations().claims), std::pair(0L, 1L));
  // Raises unless the stored version is this build's again after opening.
  EXPECT_EQ(place_->sql("DO $$ BEGIN IF (SELECT version FROM ranking_schema) <> " +
                        std::to_string(kPostgresSchemaVersion) +
                        " THEN RAISE 'not migrated'; END IF; END $$"),
            "");
}

TEST(StoreAddress, APostgresqlAddressNamesADatabaseAndAnythingElseAFile) {
  for (const char* address : {"postgresql://host/db", "postgres://u@h:5432/db"}) {
    EXPECT_TRUE(isPostgresAddress(address)) << address;
  }
  // A single slash after the scheme, a scheme that is not at the start, or "postgres" inside a
  // path all name files.
  for (const char* file : {"ranking.db", "postgresql:/x", "./postgresql://x", "/var/postgres"}) {
    EXPECT_FALSE(isPostgresAddress(file)) << file;
  }
}

}  // namespace
}  // namespace pakupaku::ranking
