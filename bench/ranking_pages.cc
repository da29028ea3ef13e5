// How long the ranking's pages take to read, asked of each store through the
// Store interface the server uses: the first page of a board, a page further
// down after a cursor (on all time's board, this month's and the claims'),
// the entries around a name, and one entry by its number, on SQLite and on
// PostgreSQL, with 10,000 and 1,000,000 entries on each board.
//
// Each store holds two boards: replayed games whose scores fall in the
// game's own narrow range (so that many entries share a score, and a cursor
// often lands among ties), and claims whose scores spread over the whole
// range a claim may take, 0 to 2,147,483,647 (so that nearly every claim has
// a score of its own, and a rank stands on as many scores as entries).
//
// The store is filled through SqlStore::addMany, which keeps a batch of
// entries in one transaction through the store's own statements and
// triggers, from one thread (the batches of two writers would take the same
// counts in other orders). The SQLite file is then closed and opened again,
// so that the reads start from the file; the PostgreSQL store is made in a
// database of its own in the cluster the tests share (tests/postgres_cluster
// start BUILD/postgres), vacuumed and analysed after the fill as its
// autovacuum would in time.
//
// Prints the median and the 99th percentile of each read over --runs
// questions, each about another entry. Nothing here is a test.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ranking/calendar.h"
#include "ranking/open_store.h"
#include "ranking/store.h"
#include "store_places.h"

namespace {

using pakupaku::ranking::Board;
using pakupaku::ranking::Cursor;
using pakupaku::ranking::Entry;
using pakupaku::ranking::Slice;
using pakupaku::ranking::Store;
namespace fs = std::filesystem;

// The scores replayed games reach: from clearing late with little (9) to
// playing on a long while after the goal (the load bench's games reach 22).
constexpr std::int32_t kLowestGameScore = 9;
constexpr std::int32_t kHighestGameScore = 24;

// One entry as it was kept: where it stands, and who entered it.
struct Kept {
  std::int32_t score;
  std::int64_t id;
  std::string name;
};

struct Options {
  // The entries of each board, store after store: games[n] with claims[n].
  std::vector<std::int64_t> games{10'000, 1'000'000};
  std::vector<std::int64_t> claims{10'000, 1'000'000};
  int runs = 200;
  bool sqlite = true;
  bool postgres = true;
};

std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// How a store's database writes SQL of the fill: the bytes of a text, and
// the numbers from one bound to the other as the rows `i` of a table `n`.
// And the entries one statement of the fill writes: PostgreSQL's
// transaction keeps each version of a count it updates, and follows them all
// at each update, so that its batch is kept small.
struct Dialect {
  const char* bytes;    // with {text} in place of the text
  const char* numbers;  // with {first} and {last} in place of the bounds
  std::int64_t batch;
};
constexpr Dialect kSqlite{"CAST({text} AS BLOB)",
                          "WITH RECURSIVE n(i) AS (SELECT {first} UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < {last}) ",
                          100'000};
constexpr Dialect kPostgres{"convert_to({text}, 'UTF8')",
                            "WITH n(i) AS (SELECT generate_series({first}::bigint, {last})) ",
                            1'000};

std::string replaced(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

// Entry `number`'s score on its board: a game's in the game's narrow range,
// a claim's spread over the whole range a claim may take (2654435761 is odd,
// so each number below 2^31 has a score of its own). The SQL of the fill
// writes the same.
#define PAKUPAKU_GAME_SCORE(NUMBER) "(9 + (" NUMBER ") * 7919 % 16)"
#define PAKUPAKU_CLAIM_SCORE(NUMBER) "((" NUMBER ") * 2654435761 % 2147483648)"
std::int32_t scoreOf(bool claim, std::int64_t number) {
  return static_cast<std::int32_t>(claim ? number * 2654435761 % 2147483648
                                         : kLowestGameScore + number * 7919 % 16);
}
static_assert(kHighestGameScore - kLowestGameScore + 1 == 16);

// Writes entries `first` to `last` of a board in one statement, the store's
// triggers counting them as they count an entry of `add`: each a game of
// its own (its key "game N", its record "record N"), or a claim.
std::string fillSql(const Dialect& dialect, bool claims, std::int64_t first, std::int64_t last,
                    std::int64_t time) {
  const auto bytes = [&](const std::string& text) {
    return replaced(dialect.bytes, "{text}", text);
  };
  const std::string numbers = replaced(replaced(dialect.numbers, "{first}", std::to_string(first)),
                                       "{last}", std::to_string(last));
  const std::string month = std::to_string(pakupaku::ranking::monthOf(time));
  return numbers +
         "INSERT INTO entries (name, score, year, month, week, password, proof, entered, "
         "entered_month, record, board, game_key, game_digest) SELECT 'player ' || i, " +
         (claims ? std::string(PAKUPAKU_CLAIM_SCORE("i") ", 0, 0, 0, 'PLMKOJNI', 'password only', ")
                 : std::string(PAKUPAKU_GAME_SCORE("i") ", 1, 1 + i % 12, 1 + i % 4, "
                                                        "'KN848880', 'replayed', ")) +
         std::to_string(time) + ", " + month + ", " +
         (claims ? std::string("NULL, 'claims', ") + bytes("'claim ' || i") + ", " +
                       bytes("'claim ' || i")
                 : bytes("'record ' || i") + ", 'proved', " + bytes("'game ' || i") + ", " +
                       bytes("'game ' || i")) +
         " FROM n ORDER BY i";
}

// Fills both boards, the games first, through `run` (one statement of SQL,
// the fault's words or nothing), and returns what was kept (numbered from 1
// in the order written). Prints the rate; checks the first and last entry
// of each board against the store.
void fill(Store& store, const Dialect& dialect,
          const std::function<std::string(const std::string&)>& run, std::int64_t gameCount,
          std::int64_t claimCount, std::vector<Kept>& games, std::vector<Kept>& claims) {
  const std::int64_t time = now();
  std::int64_t id = 0;
  for (const auto& [claim, count, kept] :
       {std::tuple{false, gameCount, &games}, std::tuple{true, claimCount, &claims}}) {
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t first = 0; first < count; first += dialect.batch) {
      const std::int64_t last = std::min(count, first + dialect.batch) - 1;
      const std::string fault = run(fillSql(dialect, claim, first, last, time));
      if (!fault.empty()) throw std::runtime_error("the fill was refused: " + fault);
    }
    for (std::int64_t number = 0; number < count; ++number) {
      kept->push_back({scoreOf(claim, number), ++id, "player " + std::to_string(number)});
    }
    for (const Kept* each : {&kept->front(), &kept->back()}) {
      const std::optional<Entry> found = store.find(each->id);
      if (!found || found->score != each->score || found->name != each->name) {
        throw std::runtime_error("the fill's entry " + std::to_string(each->id) +
                                 " is not the one the bench made");
      }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("  filled %lld %s in %.0f s (%.0f a second)\n", static_cast<long long>(count),
                claim ? "claims" : "games", seconds, static_cast<double>(count) / seconds);
  }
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
       {std::tuple{Board::allTime, &games, "games"},
        std::tuple{Board::thisMonth, &games, "games of this month"},
        std::tuple{Board::claims, &claims, "claims"}}) {
    std::printf(" %s (scores %d to %d):\n", title, kept->back().score, kept->front().score);
    timed("first page", runs, [&](int) { return page(board, nullptr); });
    const Kept& middle = (*kept)[kept->size() / 2];
    timed("the page after the middle entry", runs, [&](int) { return page(board, &middle); });
    timed("a page after a cursor anywhere", runs, [&](int) { return page(board, &anyOf(*kept)); });
  }
  timed("a name's best entry with 5 above and below", runs,
        [&](int) { return store.aroundName(anyOf(games).name, 5).size(); });
  timed("a game's entry by its number", runs,
        [&](int) { return static_cast<std::size_t>(store.find(anyOf(games).id).has_value()); });
  timed("a claim by its number", runs,
        [&](int) { return static_cast<std::size_t>(store.find(anyOf(claims).id).has_value()); });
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
  Folder disk(fs::temp_directory_path());
  const std::string path = (disk.path / "ranking.db").string();
  {
    auto store = pakupaku::ranking::openStore(path);
    sqlite3* database = nullptr;
    if (sqlite3_open(path.c_str(), &database) != SQLITE_OK) {
      sqlite3_close(database);
      throw std::runtime_error("the bench cannot open " + path);
    }
    sqlite3_busy_timeout(database, 5000);
    const auto run = [&](const std::string& sql) -> std::string {
      return sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK
                 ? ""
                 : sqlite3_errmsg(database);
    };
    try {
      fill(*store, kSqlite, run, gameCount, claimCount, games, claims);
    } catch (...) {
      sqlite3_close(database);
      throw;
    }
    sqlite3_close(database);
  }
  auto store = pakupaku::ranking::openStore(path);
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
  auto store = pakupaku::ranking::openStore(place->address());
  std::vector<Kept> games;
  std::vector<Kept> claims;
  fill(
      *store, kPostgres, [&](const std::string& sql) { return place->sql(sql); }, gameCount,
      claimCount, games, claims);
  const std::string vacuumed = place->sql("VACUUM ANALYZE");
  if (!vacuumed.empty()) throw std::runtime_error("the database was not vacuumed: " + vacuumed);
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
    } else if (argument == "--store" && valued) {
      const std::string_view store = argv[++at];
      options.sqlite = store != "postgres";
      options.postgres = store != "sqlite";
    } else {
      std::fprintf(stderr,
                   "usage: ranking_pages [--games N,N...] [--claims N,N...] [--runs N] "
                   "[--store sqlite|postgres|both]\n");
      return 2;
    }
  }
  if (options.runs < 1 || options.games.size() != options.claims.size() ||
      std::ranges::find_if(options.games, [](std::int64_t n) { return n < 1; }) !=
          options.games.end() ||
      std::ranges::find_if(options.claims, [](std::int64_t n) { return n < 1; }) !=
          options.claims.end()) {
    std::fprintf(stderr,
                 "ranking_pages: --runs and each count take a number from 1, and "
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
