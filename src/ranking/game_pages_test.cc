#include "ranking/game_pages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "game/replay.h"
#include "support.h"

namespace pakupaku::ranking {
namespace {

using support::winningWeeks;

// A won game played on at a terminal (or fed from a file), going from the
// menu to an amount prompt and back `detours` times, all in the week it was
// won in.
Entry entryOf(int detours, bool terminal = true) {
  std::string input = winningWeeks() + "0\n";
  for (int at = 0; at < detours; ++at) input += "1\n0\n";
  Entry entry;
  entry.id = 7;
  entry.name = "n";
  entry.proof = Proof::replayed;
  entry.record = recordOf(input, terminal);
  return entry;
}

// The screens a page holds, from its first to its last.
std::string screensOf(const std::string& page) {
  const std::size_t first = page.find("<section>");
  const std::string last = "</section>\n";
  const std::size_t end = page.rfind(last);
  if (first == std::string::npos || end == std::string::npos) return {};
  return page.substr(first, end + last.size() - first);
}

// What a page's screens show, without their headings: the reads of every
// week, in order.
std::string readsOf(const std::string& page) {
  std::string reads;
  for (std::size_t at = page.find("<pre>"); at != std::string::npos; at = page.find("<pre>", at)) {
    at += 5;
    reads += page.substr(at, page.find("</pre>", at) - at);
  }
  return reads;
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(GamePages, ALongGameIsSplitIntoPagesHoldingEachScreenOnceInOrder) {
  const Entry entry = entryOf(300);
  const MadeGame whole = makeGame(entry, {}, std::size_t{1} << 30);
  ASSERT_EQ(whole.pages.size(), 1u);
  EXPECT_EQ(whole.pages[0].find("Page 1 of"), std::string::npos);
  constexpr std::size_t kPageBytes = 8 * 1024;
  const MadeGame split = makeGame(entry, {}, kPageBytes);
  const std::size_t count = split.pages.size();
  ASSERT_GT(count, 3u);
  std::string screens;
  for (std::size_t at = 0; at < count; ++at) {
    const std::string& page = split.pages[at];
    const std::string number = std::to_string(at + 1);
    const std::string part = screensOf(page);
    // Up to the size, or one screen alone.
    EXPECT_TRUE(part.size() <= kPageBytes || countOf(part, "<section>") == 1) << number;
    screens += part;
    EXPECT_NE(
        page.find("<title>The game of “n”, page " + number + " of " + std::to_string(count) +
                  " 「n」のゲーム（" + std::to_string(count) + "ページ中" + number + "）</title>"),
        std::string::npos)
        << number;
    auto linksTo = [&](std::size_t other) {
      return page.find("href=\"/~hakoniwa/games/7?page=" + std::to_string(other) + "\"") !=
             std::string::npos;
    };
    EXPECT_EQ(linksTo(at), at > 0) << number;
    EXPECT_EQ(linksTo(at + 2), at + 1 < count) << number;
  }
  EXPECT_EQ(readsOf(screens), readsOf(whole.pages[0]));
  EXPECT_NE(screens.find("<h2>Week 1 <span lang=\"ja\">第1週</span></h2>"), std::string::npos);
  // The week of the detours is longer than a page: it goes on on the next.
  EXPECT_NE(screens.find("<h2>Week 19, continued <span lang=\"ja\">第19週（続き）</span></h2>"),
            std::string::npos);
  // Each page has its own validator, the same whenever the game is made.
  EXPECT_EQ(std::set<std::string>(split.tags.begin(), split.tags.end()).size(), count);
  EXPECT_EQ(makeGame(entry, {}, kPageBytes).tags, split.tags);
  EXPECT_NE(makeGame(entryOf(301), {}, kPageBytes).tags.back(), split.tags.back());
}

// The winning game clears in its 19th week (year 1, month 5, week 3: four
// months of four weeks, and three): one section a week, each read's answer
// marked where it was typed, and playing on stays in the week it was won in.
TEST(GamePages, AGameShowsOneScreenAWeekWithEachAnswerTyped) {
  // Fed from a file, the game takes many lines in one read, and its weeks
  // are told apart by their status boxes all the same.
  const MadeGame fed = makeGame(entryOf(1, false));
  ASSERT_EQ(fed.pages.size(), 1u);
  EXPECT_EQ(countOf(fed.pages[0], "<section>"), 19u);
  // Each week after the first (which opens with the banner) opens with its
  // status box: the rule, then the date.
  for (int week = 2; week <= 19; ++week) {
    const std::size_t heading = fed.pages[0].find("<h2>Week " + std::to_string(week) + " ");
    ASSERT_NE(heading, std::string::npos) << week;
    const std::string opening = "<pre lang=\"ja\">+--------------------+\n|";
    EXPECT_EQ(fed.pages[0].find(opening, heading), fed.pages[0].find("<pre", heading)) << week;
  }
  const MadeGame game = makeGame(entryOf(1));
  ASSERT_EQ(game.pages.size(), 1u);
  const std::string& page = game.pages[0];
  EXPECT_EQ(countOf(page, "<section>"), 19u);
  EXPECT_NE(page.find("<h2>Week 19 <span lang=\"ja\">第19週</span></h2>"), std::string::npos);
  EXPECT_NE(page.find("|   1年目 5月 3週目  |", page.rfind("<section>")), std::string::npos);
  // Every line of the input was read once: the week answers, the "play on"
  // answer and the detour's two.
  const std::size_t lines = countOf(winningWeeks(), "\n") + 3;
  EXPECT_EQ(countOf(page, "<kbd>"), lines);
  // The detour's amount prompt is in the last week, after its clearing.
  const std::size_t lastWeek = page.rfind("<section>");
  EXPECT_NE(page.find("<kbd>1\n</kbd>", lastWeek), std::string::npos);
}

// A stand-in for making a game: one page naming the entry, of a given size,
// counting how often each entry is made and how many are made at once.
struct Counted {
  std::size_t bytes = 100;
  std::chrono::milliseconds takes{0};
  std::mutex mutex;
  std::map<std::int64_t, int> made;
  std::atomic<int> now = 0;
  std::atomic<int> most = 0;

  GamePages::Maker maker() {
    return [this](const Entry& entry) {
      const int at = ++now;
      for (int seen = most; at > seen && !most.compare_exchange_weak(seen, at);) {
      }
      std::this_thread::sleep_for(takes);
      --now;
      std::lock_guard lock(mutex);
      ++made[entry.id];
      MadeGame game;
      game.pages = {"game " + std::to_string(entry.id)};
      game.tags = {"\"" + std::to_string(entry.id) + "\""};
      game.bytes = entry.id == 99 ? bytes * 100 : bytes;
      return game;
    };
  }
};

Entry numbered(std::int64_t id) {
  Entry entry;
  entry.id = id;
  return entry;
}

TEST(GamePages, KeepsTheGamesAskedForLastWithinItsBudget) {
  Counted counted;
  GamePages pages(250, 2, counted.maker());
  for (const std::int64_t id : {1, 2, 1, 3}) {
    EXPECT_EQ(*pages.pagesOf(numbered(id))->pages.at(0), "game " + std::to_string(id));
  }
  // Two games fit: 2, asked for least recently, went when 3 came.
  EXPECT_EQ(pages.keptBytes(), 200u);
  pages.pagesOf(numbered(1));
  pages.pagesOf(numbered(2));
  EXPECT_EQ(counted.made, (std::map<std::int64_t, int>{{1, 1}, {2, 2}, {3, 1}}));
  // A game larger than the budget is served and not kept.
  EXPECT_EQ(*pages.pagesOf(numbered(99))->pages.at(0), "game 99");
  EXPECT_EQ(pages.keptBytes(), 200u);
  // A game let go of (its entry removed) is made again when asked for.
  pages.forget(2);
  EXPECT_EQ(pages.keptBytes(), 100u);
  pages.pagesOf(numbered(2));
  EXPECT_EQ(counted.made[2], 3);
  EXPECT_EQ(pages.madeCount(), 6);
  // A page an answer still sends outlives its game's place in the budget,
  // and holds nothing of the game but itself.
  const std::shared_ptr<const std::string> sending = pages.pagesOf(numbered(2))->pages.at(0);
  pages.forget(2);
  EXPECT_EQ(*sending, "game 2");
  EXPECT_EQ(sending.use_count(), 1);
}

TEST(GamePages, AGameAskedForByManyAtOnceIsMadeOnceAndFewAreMadeAtOnce) {
  Counted counted;
  counted.takes = std::chrono::milliseconds(30);
  GamePages pages(1 << 20, 2, counted.maker());
  constexpr int kAsking = 16;
  std::vector<std::thread> threads;
  std::atomic<int> right = 0;
  for (int at = 0; at < kAsking; ++at) {
    threads.emplace_back([&] {
      if (*pages.pagesOf(numbered(5))->pages.at(0) == "game 5") ++right;
    });
  }
  for (std::thread& thread : threads) thread.join();
  threads.clear();
  EXPECT_EQ(counted.made[5], 1);
  for (int at = 0; at < kAsking; ++at) {
    threads.emplace_back([&, at] {
      if (*pages.pagesOf(numbered(100 + at))->pages.at(0) == "game " + std::to_string(100 + at)) {
        ++right;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(right, 2 * kAsking);
  EXPECT_EQ(counted.most, 2);
  EXPECT_EQ(pages.madeCount(), 1 + kAsking);
}

// With every turn taken for longer than the wait, a request for another game,
// or for the game being made, gets nothing once the wait is over; the game
// being made is kept all the same.
TEST(GamePages, ARequestWaitsForItsGameNoLongerThanTheWait) {
  Counted counted;
  counted.takes = std::chrono::milliseconds(1000);
  constexpr auto kWait = std::chrono::milliseconds(50);
  GamePages pages(1 << 20, 1, counted.maker(), kWait);
  std::thread making([&] { pages.pagesOf(numbered(1)); });
  while (counted.now == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (const std::int64_t id : {2, 1}) {
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(pages.pagesOf(numbered(id)), nullptr) << id;
    // It waited; how long is printed, not held to a figure.
    const auto waited = std::chrono::steady_clock::now() - asked;
    EXPECT_GE(waited, kWait) << id;
    std::printf("game %d: refused after %lld ms\n", static_cast<int>(id),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
  }
  making.join();
  EXPECT_EQ(*pages.pagesOf(numbered(1))->pages.at(0), "game 1");
  EXPECT_EQ(counted.made, (std::map<std::int64_t, int>{{1, 1}}));
}

// With no room to wait, a request for a game not kept is refused at once,
// long before its wait would end.
TEST(GamePages, ARequestFindingNoRoomToWaitIsRefusedAtOnce) {
  Counted counted;
  counted.takes = std::chrono::milliseconds(500);
  GamePages pages(1 << 20, 1, counted.maker(), std::chrono::seconds(30), 0);
  std::thread making([&] { pages.pagesOf(numbered(1)); });
  while (counted.now == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(pages.pagesOf(numbered(2)), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(30));
  making.join();
  EXPECT_EQ(*pages.pagesOf(numbered(1))->pages.at(0), "game 1");
}

TEST(GamePages, AGameThatCannotBeMadeIsTriedAgainByTheNextRequest) {
  int tries = 0;
  GamePages pages(1 << 20, 1, [&](const Entry&) -> MadeGame {
    if (++tries == 1) throw std::runtime_error("out of memory");
    return MadeGame{{"made"}, {"\"t\""}, 10};
  });
  EXPECT_THROW(pages.pagesOf(numbered(1)), std::runtime_error);
  EXPECT_EQ(*pages.pagesOf(numbered(1))->pages.at(0), "made");
  EXPECT_EQ(pages.keptBytes(), 10u);
}

}  // namespace
}  // namespace pakupaku::ranking
