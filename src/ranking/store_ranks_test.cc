// The ranks each store sums from its counts, against ranks counted here one
// entry at a time: on a random ranking whose scores spread over the whole
// range of a score (below zero too, and on the edges of every bucket),
// filled in bulk, then changed by single adds and removals; on all time's
// board, a month's, a past month's and the claims'. And an entry found by
// its record's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/test_directory.h"
#include "ranking/calendar.h"
#include "ranking/entry_key.h"
#include "ranking/open_store.h"
#include "ranking/sql_store.h"
#include "store_places.h"

namespace pakupaku::ranking {
namespace {

// 2026-12-01 03:00 UTC, and a moment of the month before.
constexpr std::int64_t kNow = 1'796'094'000;
constexpr std::int64_t kLastMonth = kNow - 20 * 86'400;
constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();

// An entry as the test knows it.
struct Known {
  std::int64_t id;
  std::int32_t score;
  bool claim;
  std::int64_t entered;
  std::string name;
};

class StoreRanks : public testing::TestWithParam<support::StoreKind> {
 public:
  void SetUp() override {
    std::string why;
    place_ = GetParam().make(directory_.path().string(), why);
    if (!place_) GTEST_SKIP() << why;
    store_ = openStore(place_->address());
  }

  // A score from the whole range, or now and then one on a bucket's edge
  // (where a rank's sum moves from one grain to the next) or one given
  // before (a tie).
  std::int32_t anyScore() {
    static constexpr std::int32_t kEdges[] = {kLowest,
                                              kLowest + 1,
                                              -65'537,
                                              -65'536,
                                              -257,
                                              -256,
                                              -255,
                                              -1,
                                              0,
                                              1,
                                              255,
                                              256,
                                              257,
                                              65'535,
                                              65'536,
                                              16'777'215,
                                              16'777'216,
                                              16'777'217,
                                              kHighest - 256,
                                              kHighest - 1,
                                              kHighest};
    const int kind = std::uniform_int_distribution<int>(0, 9)(random_);
    if (kind == 0) {
      return kEdges[std::uniform_int_distribution<std::size_t>(0, std::size(kEdges) - 1)(random_)];
    }
    if (kind == 1 && !known_.empty()) {
      return known_[std::uniform_int_distribution<std::size_t>(0, known_.size() - 1)(random_)]
          .score;
    }
    return std::uniform_int_distribution<std::int32_t>(kLowest, kHighest)(random_);
  }

  NewEntry entryOf(bool claim, std::int32_t score) {
    NewEntry entry;
    entry.name = "player " + std::to_string(++made_);
    entry.score = score;
    entry.password = "PPPPPPPP";
    if (claim) {
      entry.key = claimKey(entry.name, score);
    } else {
      entry.proof = Proof::replayed;
      entry.key = "game " + std::to_string(made_);
      entry.record = "record of " + entry.key;
    }
    return entry;
  }

  // Adds `count` entries at `now` in one transaction, a third of them claims.
  void addMany(int count, std::int64_t now) {
    std::vector<NewEntry> entries;
    for (int at = 0; at < count; ++at) entries.push_back(entryOf(at % 3 == 0, anyScore()));
    const std::vector<std::int64_t> ids = dynamic_cast<SqlStore&>(*store_).addMany(entries, now);
    ASSERT_EQ(ids.size(), entries.size());
    for (std::size_t at = 0; at < ids.size(); ++at) {
      ASSERT_NE(ids[at], 0);
      known_.push_back({ids[at], entries[at].score, entries[at].proof == Proof::passwordOnly, now,
                        entries[at].name});
    }
  }

  // The entries of a board in its order, each with its rank counted here.
  std::vector<std::pair<const Known*, std::int64_t>> expected(Board board, std::int64_t now) const {
    std::vector<const Known*> on;
    for (const Known& known : known_) {
      if (known.claim != (board == Board::claims)) continue;
      if (board == Board::thisMonth && monthOf(known.entered) != monthOf(now)) continue;
      on.push_back(&known);
    }
    std::sort(on.begin(), on.end(), [](const Known* a, const Known* b) {
      return a->score != b->score ? a->score > b->score : a->id < b->id;
    });
    std::vector<std::pair<const Known*, std::int64_t>> ranked;
    for (std::size_t at = 0; at < on.size(); ++at) {
      const bool tied = at > 0 && on[at - 1]->score == on[at]->score;
      ranked.emplace_back(on[at], tied ? ranked.back().second : static_cast<std::int64_t>(at) + 1);
    }
    return ranked;
  }

  // Every page of a board, going down from its top, then a page going up
  // from the middle, against the ranks counted here.
  void expectPages(Board board, std::int64_t now) {
    const auto want = expected(board, now);
    Slice slice;
    slice.board = board;
    slice.now = now;
    slice.lowestScore = kLowest;
    std::size_t at = 0;
    for (;;) {
      const std::vector<Entry> page = store_->list(slice);
      if (page.empty()) break;
      for (const Entry& entry : page) {
        ASSERT_LT(at, want.size());
        ASSERT_EQ(entry.id, want[at].first->id) << "place " << at;
        ASSERT_EQ(entry.rank, want[at].second) << "entry " << entry.id << ", score " << entry.score;
        ++at;
      }
      slice.after = Cursor{page.back().score, page.back().id};
    }
    EXPECT_EQ(at, want.size());
    if (want.size() < 2) return;
    const Known& middle = *want[want.size() / 2].first;
    slice.after.reset();
    slice.before = Cursor{middle.score, middle.id};
    const std::vector<Entry> above = store_->list(slice);
    ASSERT_FALSE(above.empty());
    const std::size_t first = want.size() / 2 - above.size();
    for (std::size_t each = 0; each < above.size(); ++each) {
      EXPECT_EQ(above[each].id, want[first + each].first->id);
      EXPECT_EQ(above[each].rank, want[first + each].second);
    }
  }

  // Each entry's own rank (all time's, or the claims'), and the boards.
  void expectRanks() {
    for (const Board board : {Board::allTime, Board::claims}) {
      for (const auto& [known, rank] : expected(board, kNow)) {
        const std::optional<Entry> found = store_->find(known->id);
        ASSERT_TRUE(found) << known->id;
        ASSERT_EQ(found->rank, rank) << "entry " << known->id << ", score " << known->score;
      }
    }
    expectPages(Board::allTime, kNow);
    expectPages(Board::claims, kNow);
    expectPages(Board::thisMonth, kNow);
    expectPages(Board::thisMonth, kLastMonth);
  }

  support::TestDirectory directory_;
  std::unique_ptr<support::StorePlace> place_;
  std::unique_ptr<Store> store_;
  std::mt19937 random_{20261213};
  std::vector<Known> known_;
  int made_ = 0;
};

TEST_P(StoreRanks, RanksSummedFromTheCountsAreTheRanksCountedOneByOne) {
  addMany(2'000, kNow);
  addMany(1'000, kLastMonth);
  expectRanks();

  // Removed entries (a tenth, the rest of their scores' ties staying) and
  // entries added one at a time count as well.
  std::shuffle(known_.begin(), known_.end(), random_);
  for (std::size_t at = 0; at < known_.size() / 10; ++at) {
    ASSERT_EQ(store_->remove(known_[at].id, true), Removal::removed);
  }
  known_.erase(known_.begin(), known_.begin() + static_cast<std::ptrdiff_t>(known_.size() / 10));
  for (int at = 0; at < 30; ++at) {
    const Added added = store_->add(entryOf(at % 2 == 0, anyScore()), kNow);
    known_.push_back({added.entry.id, added.entry.score, added.entry.proof == Proof::passwordOnly,
                      kNow, added.entry.name});
  }
  expectRanks();

  // The search by name ranks its neighbours the same way.
  const auto board = expected(Board::allTime, kNow);
  const std::size_t middle = board.size() / 2;
  const std::vector<Entry> around = store_->aroundName(board[middle].first->name, 2);
  ASSERT_EQ(around.size(), 5u);
  for (std::size_t at = 0; at < around.size(); ++at) {
    EXPECT_EQ(around[at].id, board[middle - 2 + at].first->id);
    EXPECT_EQ(around[at].rank, board[middle - 2 + at].second);
  }
}

TEST_P(StoreRanks, AnEntryIsFoundByItsRecordsExactBytes) {
  const Entry game = store_->add(entryOf(false, 13), kNow).entry;
  const Entry other = store_->add(entryOf(false, 13), kNow).entry;
  store_->add(entryOf(true, 13), kNow);
  EXPECT_EQ(store_->entryWithRecord(game.record), game.id);
  EXPECT_EQ(store_->entryWithRecord(other.record), other.id);
  for (const std::string& record : {game.record + " ", game.record.substr(1), std::string()}) {
    EXPECT_FALSE(store_->entryWithRecord(record)) << record;
  }
  EXPECT_EQ(store_->remove(game.id, true), Removal::removed);
  EXPECT_FALSE(store_->entryWithRecord(game.record));
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreRanks,
                         testing::Values(support::kSqliteStore, support::kPostgresStore),
                         [](const testing::TestParamInfo<support::StoreKind>& kind) {
                           return std::string(kind.param.name);
                         });

}  // namespace
}  // namespace pakupaku::ranking
