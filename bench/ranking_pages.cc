// How long the ranking's pages take to read, asked of each store through the
// Store interface the server uses: the first page of a board, a page further
// down after a cursor, the entries around a name, and one entry by its
// number, on SQLite and on PostgreSQL, with 10,000 and 1,000,000 games.
//
// Each store holds two boards: replayed games whose scores fall in the
// game's own narrow range (so that many entries share a score, and a cursor
// often lands among ties), and claims whose scores spread over the whole
// range a claim may take, 0 to 2,147,483,647. An entry's rank is summed from
// the count of each higher score, so a claim's costs as many rows as there
// are claims above it: the claims board is filled to a tenth of the games'
// at the largest size by default, since each `add` reads its entry back with
// its rank.
//
// The store is filled through its own `add`, one durable transaction an
// entry (PostgreSQL's from --threads threads at once, SQLite's from one, as
// its file has one writer). An SQLite store is filled in a folder of memory
// (/dev/shm, where a sync costs nothing), then closed and copied to a folder
// on the disk, where it is opened again to be timed; a
// PostgreSQL store is filled in a database of its own in the cluster the
// tests share (tests/postgres_cluster start BUILD/postgres), which skips
// syncing; the database's own autovacuum keeps its statistics. A read syncs
// nothing, so neither changes what is timed.
//
// Prints the median and the 99th percentile of each read over --runs
// questions, each about another entry. Nothing here is a test.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/record_header.h"
#include "ranking/entry_key.h"
#include "ranking/open_store.h"
#include "ranking/store.h"
#include "store_places.h"

namespace {

using pakupaku::ranking::Board;
using pakupaku::ranking::Cursor;
using pakupaku::ranking::Entry;
using pakupaku::ranking::NewEntry;
using pakupaku::ranking::Proof;
using pakupaku::ranking::Slice;
using pakupaku::ranking::Store;
namespace fs = std::filesystem;

// The scores replayed games reach: from clearing late with little (9) to
// playing on a long while after the goal (the load bench's games reach 22).
constexpr std::int32_t kLowestGameScore = 9;
constexpr std::int32_t kHighestGameScore = 24;
constexpr std::int32_t kHighestClaim = 2'147'483'647;

// One entry as it was kept: where it stands, and who entered it.
struct Kept {
  std::int32_t score;
  std::int64_t id;
  std::string name;
};

struct Options {
  // The entries of each board, store after store: games[n] with claims[n].
  std::vector<std::int64_t> games{10'000, 1'000'000};
  std::vector<std::int64_t> claims{10'000, 100'000};
  int runs = 200;
  int threads = 4;
  bool sqlite = true;
  bool postgres = true;
};

std::string nameOf(std::int64_t number) { return "player " + std::to_string(number); }

// The entry `number` of a board: a replayed game's (each game its own key,
// as each game's identity is its own) or a claim's.
NewEntry entryOf(bool claim, std::int64_t number, std::mt19937& random) {
  NewEntry entry;
  entry.name = nameOf(number);
  if (claim) {
    entry.score = std::uniform_int_distribution<std::int32_t>(0, kHighestClaim)(random);
    entry.password = "PLMKOJNI";
    entry.proof = Proof::passwordOnly;
    entry.key = pakupaku::ranking::claimKey(entry.name, entry.score);
  } else {
    entry.score =
        std::uniform_int_distribution<std::int32_t>(kLowestGameScore, kHighestGameScore)(random);
    entry.year = 1;
    entry.month = 1 + static_cast<std::int32_t>(number % 12);
    entry.week = 1 + static_cast<std::int32_t>(number % 4);
    entry.password = "KN848880";
    entry.proof = Proof::replayed;
    entry.record = pakupaku::recordHeader(false) + std::to_string(number) + "\n";
    entry.key = "game " + std::to_string(number);
  }
  return entry;
}

std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Adds `count` entries of one board, numbered from 0, from `threads`
// threads; returns what was kept. Prints the rate.
std::vector<Kept> fill(Store& store, bool claims, std::int64_t count, int threads) {
  std::vector<Kept> kept(static_cast<std::size_t>(count));
  std::atomic<std::int64_t> next = 0;
  const std::int64_t time = now();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  std::vector<std::exception_ptr> faults(static_cast<std::size_t>(threads));
  for (int thread = 0; thread < threads; ++thread) {
    workers.emplace_back([&, thread] {
      std::mt19937 random(static_cast<unsigned>(thread + 1));
      try {
        for (std::int64_t number = next++; number < count; number = next++) {
          const auto added = store.add(entryOf(claims, number, random), time);
          kept[static_cast<std::size_t>(number)] = {added.entry.score, added.entry.id,
                                                    added.entry.name};
        }
      } catch (...) {
        faults[static_cast<std::size_t>(thread)] = std::current_exception();
        next = count;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (const std::exception_ptr& fault : faults) {
    if (fault) std::rethrow_exception(fault);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("  filled %lld %s in %.0f s (%.0f a second, %d %s)\n",
              static_cast<long long>(count), claims ? "claims" : "games", seconds,
              static_cast<double>(count) / seconds, threads, threads == 1 ? "thread" : "threads");
  return kept;
}

// The entries in the board's order: higher score first, the earlier entry
// first among equal scores.
void rankOrder(std::vector<Kept>& kept) {
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    return a.score != b.score ? a.score > b.score : a.id < b.id;
  });
}

// Times `question` `runs` times, the n-th asked with n; prints the median and
// the 99th percentile in milliseconds.
void timed(const char* what, int runs, const std::function<std::size_t(int)>& question) {
  std::vector<double> took;
  std::size_t answered = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    answered += question(run);
    took.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(took.begin(), took.end());
  const auto at = [&](double fraction) {
    const auto place = static_cast<std::size_t>(static_cast<double>(took.size()) * fraction);
    return took[std::min(took.size() - 1, place)];
  };
  std::printf("  %-44s median %7.3f ms   99th percentile %7.3f ms   (%.1f entries)\n", what,
              at(0.5), at(0.99), static_cast<double>(answered) / runs);
}

// The reads the pages make, about entries spread over each board.
void timePages(Store& store, std::vector<Kept> games, std::vector<Kept> claims, int runs) {
  rankOrder(games);
  rankOrder(claims);
  std::mt19937 random(7);
  const auto anyOf = [&](const std::vector<Kept>& kept) -> const Kept& {
    return kept[std::uniform_int_distribution<std::size_t>(0, kept.size() - 1)(random)];
  };
  const std::int64_t time = now();
  const auto page = [&](Board board, const Kept* after) {
    Slice slice;
    slice.board = board;
    slice.now = time;
    if (after) slice.after = Cursor{after->score, after->id};
    return store.list(slice).size();
  };
  for (const auto& [board, kept, title] :
       {std::tuple{Board::allTime, &games, "games"}, std::tuple{Board::claims, &claims, "claims"}}) {
    std::printf(" %s (scores %d to %d):\n", title, kept->back().score, kept->front().score);
    timed("first page", runs, [&](int) { return page(board, nullptr); });
    const Kept& middle = (*kept)[kept->size() / 2];
    timed("the page after the middle entry", runs, [&](int) { return page(board, &middle); });
    timed("a page after a cursor anywhere", runs, [&](int) { return page(board, &anyOf(*kept)); });
  }
  timed("a name's best entry with 5 above and below", runs,
        [&](int) { return store.aroundName(anyOf(games).name, 5).size(); });
  timed("a game's entry by its number", runs, [&](int) {
    return static_cast<std::size_t>(store.find(anyOf(games).id).has_value());
  });
  timed("a claim by its number", runs, [&](int) {
    return static_cast<std::size_t>(store.find(anyOf(claims).id).has_value());
  });
}

// A folder of this run's own under `parent`, removed at the end.
struct Folder {
  explicit Folder(const fs::path& parent) {
    std::string pattern = (parent / "pakupaku-pages.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no folder in " + parent.string());
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  fs::path path;
};

void onSqlite(std::int64_t gameCount, std::int64_t claimCount, const Options& options) {
  std::printf("SQLite, %lld games and %lld claims:\n", static_cast<long long>(gameCount),
              static_cast<long long>(claimCount));
  std::vector<Kept> games;
  std::vector<Kept> claims;
  Folder memory("/dev/shm");
  Folder disk(fs::temp_directory_path());
  {
    auto store =
        pakupaku::ranking::openStore((memory.path / "ranking.db").string(), options.threads);
    // The file has one writer: more threads would only queue for it.
    games = fill(*store, false, gameCount, 1);
    claims = fill(*store, true, claimCount, 1);
  }
  // The file with whatever of its log the closing left beside it.
  for (const fs::directory_entry& file : fs::directory_iterator(memory.path)) {
    fs::copy_file(file.path(), disk.path / file.path().filename());
    fs::remove(file.path());
  }
  auto store = pakupaku::ranking::openStore((disk.path / "ranking.db").string());
  timePages(*store, std::move(games), std::move(claims), options.runs);
}

void onPostgres(std::int64_t gameCount, std::int64_t claimCount, const Options& options) {
  std::string why;
  Folder scratch(fs::temp_directory_path());
  auto place = pakupaku::support::kPostgresStore.make(scratch.path.string(), why);
  if (!place) {
    std::printf("PostgreSQL: skipped: %s\n", why.c_str());
    return;
  }
  std::printf("PostgreSQL, %lld games and %lld claims:\n", static_cast<long long>(gameCount),
              static_cast<long long>(claimCount));
  auto store = pakupaku::ranking::openStore(place->address(), options.threads);
  std::vector<Kept> games = fill(*store, false, gameCount, options.threads);
  std::vector<Kept> claims = fill(*store, true, claimCount, options.threads);
  timePages(*store, std::move(games), std::move(claims), options.runs);
}

std::vector<std::int64_t> numbersOf(std::string_view text) {
  std::vector<std::int64_t> numbers;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    numbers.push_back(std::stoll(std::string(text.substr(0, comma))));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return numbers;
}

}  // namespace

int main(int argc, char** argv) {
  // Each figure as soon as it is measured, into a file too.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options options;
  for (int at = 1; at < argc; ++at) {
    const std::string_view argument = argv[at];
    const bool valued = at + 1 < argc;
    if (argument == "--games" && valued) {
      options.games = numbersOf(argv[++at]);
    } else if (argument == "--claims" && valued) {
      options.claims = numbersOf(argv[++at]);
    } else if (argument == "--runs" && valued) {
      options.runs = std::atoi(argv[++at]);
    } else if (argument == "--threads" && valued) {
      options.threads = std::atoi(argv[++at]);
    } else if (argument == "--store" && valued) {
      const std::string_view store = argv[++at];
      options.sqlite = store != "postgres";
      options.postgres = store != "sqlite";
    } else {
      std::fprintf(stderr,
                   "usage: ranking_pages [--games N,N...] [--claims N,N...] [--runs N] "
                   "[--threads N] "
                   "[--store sqlite|postgres|both]\n");
      return 2;
    }
  }
  if (options.runs < 1 || options.threads < 1 || options.games.size() != options.claims.size() ||
      std::ranges::find_if(options.games, [](std::int64_t n) { return n < 1; }) !=
          options.games.end() ||
      std::ranges::find_if(options.claims, [](std::int64_t n) { return n < 1; }) !=
          options.claims.end()) {
    std::fprintf(stderr,
                 "ranking_pages: --runs, --threads and each count take a number from 1, and "
                 "--games and --claims as many counts\n");
    return 2;
  }
  try {
    for (std::size_t at = 0; at < options.games.size(); ++at) {
      if (options.sqlite) onSqlite(options.games[at], options.claims[at], options);
      if (options.postgres) onPostgres(options.games[at], options.claims[at], options);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ranking_pages: %s\n", error.what());
    return 1;
  }
  return 0;
}
