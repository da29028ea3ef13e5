// A soak of random games: thousands of seeded scripts, realistic play mixed
// with every odd form a value may take, each played over the in-memory
// platform, and a share of them through the built game as well, which must
// agree byte for byte. Every run must end by one of the two stops, and the
// game's files must hold their old bytes or one complete new record.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "game/texts.h"
#include "game_in_process.h"
#include "platform/fake_platform.h"
#include "run_program.h"
#include "support.h"

namespace pakupaku {
namespace {

using support::errorReport;
using support::pageFileKey;
using support::playOnFake;
using support::ProgramRun;
using support::readWholeFile;
using support::runProgram;
using support::scoreFileKey;
using support::TestDirectory;
using support::winningWeeks;
using support::writeWholeFile;

constexpr std::uint32_t kSeed = 20240606;
constexpr int kScripts = 3000;
// Every this many scripts, the built game plays the script too. The
// sanitizers make each start of the built game slow, so they see fewer.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kBinaryEvery = 100;
#else
constexpr int kBinaryEvery = 20;
#endif
// A script is written to the game's pipe in one piece no larger than this, so
// the game's reads see the same bytes as the in-memory platform gives.
constexpr std::size_t kLongestScript = 4000;

using support::kStopTail;

// The files at the start of a run; none when absent.
struct Files {
  std::optional<std::string> score;
  std::optional<std::string> page;
};

struct Script {
  std::string input;
  Files start;
};

class ScriptMaker {
 public:
  explicit ScriptMaker(std::uint32_t seed) : random_(seed) {}

  Script make() {
    Script script;
    script.start = startFiles();
    std::string input;
    if (below(3) == 0) {
      input = winningGame();
    } else {
      input = randomPlay(1 + below(60));
    }
    // Some scripts stop short, anywhere: the game meets the end of its input.
    if (below(4) == 0) input.resize(below(static_cast<std::uint32_t>(input.size()) + 1));
    if (input.size() > kLongestScript) input.resize(kLongestScript);
    script.input = input;
    return script;
  }

 private:
  std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(random_() % bound); }
  bool oneIn(std::uint32_t chance) { return below(chance) == 0; }

  Files startFiles() {
    static const char* const kScores[] = {"           5\r\n", "        9999\r\n", "0",
                                          "  -3\r\n",         "  12 34\r\n",      ",\r\n",
                                          "   \r\n",          "16#ff\r\n"};
    Files files;
    std::uint32_t pick = below(std::size(kScores) + 2);
    if (pick < std::size(kScores)) files.score = kScores[pick];
    if (oneIn(50)) files.score = "best\r\n";  // the load stops the game
    if (oneIn(3)) files.page = " <html>an older page</html>\r\n";
    return files;
  }

  static std::string inBase(std::uint32_t value, std::uint32_t base, bool upper) {
    const char* digits =
        upper ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    do {
      text.insert(text.begin(), digits[value % base]);
      value /= base;
    } while (value != 0);
    return text;
  }

  // One line that reads as `value` by one of the many forms it may take.
  std::string valueLine(std::int32_t value) {
    std::string plain = std::to_string(value);
    std::string line;
    if (value < 0) {
      line = plain;
    } else {
      auto magnitude = static_cast<std::uint32_t>(value);
      switch (below(16)) {
        case 0:
          line = "  " + plain + "  ";
          break;
        case 1:
          line = "+" + plain;
          break;
        case 2:
          line = "00" + plain;
          break;
        case 3:
          line = "16#" + inBase(magnitude, 16, oneIn(2));
          break;
        case 4:
          line = "2#" + inBase(magnitude, 2, false);
          break;
        case 5:
          line = "1*" + plain;
          break;
        case 6:
          line = "3*" + plain;
          break;
        case 7:
          line = plain + ",junk";
          break;
        case 8:
          line = plain + "/";
          break;
        case 9:
          line = plain + " 17 x";
          break;
        case 10:
          line = "\t" + plain;
          break;
        case 11:
          line = "36#" + inBase(magnitude, 36, oneIn(2));
          break;
        case 12:
          line = "#" + inBase(magnitude, 16, false);
          break;
        case 13:
          line = "1* " + plain;
          break;
        case 14:
          line = std::string(150, '0') + plain;
          break;
        default:
          line = plain;
          break;
      }
    }
    return blankLines() + line + lineEnd();
  }

  // Lines of blanks that every read passes over.
  std::string blankLines() {
    std::string lines;
    while (oneIn(12)) lines += std::string(below(4), oneIn(2) ? ' ' : '\t') + lineEnd();
    return lines;
  }

  std::string lineEnd() { return oneIn(3) ? "\r\n" : "\n"; }

  // An answer with no value (the target keeps what it held) or one the game
  // cannot read.
  std::string oddLine() {
    static const char* const kOdd[] = {",",           "/",
                                       "()",          "''",
                                       "3*",          "3* 5",
                                       "abc",         "5.0",
                                       "1e3",         "'5'",
                                       "(5)",         "*5",
                                       "0*5",         "2*3*4",
                                       "x*5",         "1#0",
                                       "37#1",        "16#1#0",
                                       "8#9",         "-0",
                                       "\x1a",        "+",
                                       "#",           "2147483648",
                                       "-2147483649", "16#100000000",
                                       "16#FFFFFFFF", "\x82\x4f",
                                       "-2147483648", "1*2*5",
                                       "()junk",      "\"\""};
    return blankLines() + kOdd[below(std::size(kOdd))] + lineEnd();
  }

  std::string answer(std::int32_t value) { return oneIn(40) ? oddLine() : valueLine(value); }

  static constexpr std::int32_t kLimits[] = {250, 150, 100, 20};

  std::string randomPlay(std::uint32_t weeks) {
    std::string input;
    for (std::uint32_t week = 0; week < weeks; ++week) {
      auto choice = static_cast<std::int32_t>(below(7));  // 0, 5 and 6 pass the week
      input += answer(choice);
      if (choice < 1 || choice > 4) continue;
      std::int32_t limit = kLimits[choice - 1];
      // Now and then an amount out of range brings the prompt back, or 0
      // goes back to the menu.
      while (oneIn(6))
        input += answer(oneIn(2) ? limit + 1 + static_cast<std::int32_t>(below(50))
                                 : -static_cast<std::int32_t>(below(5)) - 1);
      input += answer(
          oneIn(8) ? 0 : 1 + static_cast<std::int32_t>(below(static_cast<std::uint32_t>(limit))));
    }
    // Answers for a panel: "Hit any key", or whether to play on.
    input += answer(static_cast<std::int32_t>(below(3)));
    if (oneIn(2)) input += blankLines() + "k" + lineEnd();
    return input;
  }

  // The winning weeks, every value in some form of its own; then stop or
  // play on.
  std::string winningGame() {
    std::string input;
    const std::string& script = winningWeeks();
    std::size_t start = 0;
    for (std::size_t end; (end = script.find('\n', start)) != std::string::npos; start = end + 1) {
      input += valueLine(std::stoi(script.substr(start, end - start)));
    }
    if (oneIn(2)) return input + valueLine(static_cast<std::int32_t>(1 + below(9)));
    return input + valueLine(0) + randomPlay(below(20));
  }

  std::mt19937 random_;
};

// What a run ended with and left behind.
struct Outcome {
  int status = -1;
  std::string output;
  std::string error;
  Files left;
  std::vector<std::string> others;  // any further file
};

Outcome playInProcess(const Script& script) {
  FakePlatform fake;
  if (script.start.score) fake.files[scoreFileKey()].bytes = *script.start.score;
  if (script.start.page) fake.files[pageFileKey()].bytes = *script.start.page;
  fake.input = script.input;
  Outcome outcome;
  outcome.status = playOnFake(fake);
  outcome.output = fake.output;
  outcome.error = fake.error;
  for (const auto& [name, file] : fake.files) {
    if (name == scoreFileKey()) {
      outcome.left.score = file.bytes;
    } else if (name == pageFileKey()) {
      outcome.left.page = file.bytes;
    } else {
      outcome.others.push_back(name);
    }
  }
  return outcome;
}

Outcome playTheBuiltGame(const Script& script) {
  TestDirectory directory;
  if (script.start.score) writeWholeFile(directory.file("score.dat"), *script.start.score);
  if (script.start.page) writeWholeFile(directory.file(std::string(texts::kPageFileNameOnDisk)), *script.start.page);
  ProgramRun run = runProgram(directory.path(), script.input);
  Outcome outcome;
  outcome.status = run.status;
  outcome.output = run.output;
  outcome.error = run.error;
  for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
    std::string name = entry.path().filename().string();
    if (name == "score.dat") {
      outcome.left.score = readWholeFile(entry.path().string());
    } else if (name == std::string(texts::kPageFileNameOnDisk)) {
      outcome.left.page = readWholeFile(entry.path().string());
    } else {
      outcome.others.push_back(name);
    }
  }
  return outcome;
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Exactly one run-time error report, whatever its number and statement.
bool isOneReport(const std::string& error) {
  const std::string head = "\r\nrun-time error F";
  if (error.rfind(head, 0) != 0 || error.size() < head.size() + 4) return false;
  const std::string digits = error.substr(head.size(), 4);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const int number = std::stoi(digits);
  std::size_t open = error.find('(', head.size());
  std::size_t close = error.find(")\r\n", head.size());
  if (open == std::string::npos || close == std::string::npos) {
    return error == errorReport(number);
  }
  return error == errorReport(number, error.substr(head.size() + 6, close + 1 - head.size() - 6));
}

// One free-form record of one integer: a blank, the value in 11 columns, CR LF.
bool isOneBestLine(const std::string& bytes) {
  if (bytes.size() != 14 || bytes[0] != ' ' || !endsWith(bytes, "\r\n")) return false;
  std::string value = bytes.substr(1, 11);
  std::size_t first = value.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  if (value[first] == '-') ++first;
  return first < value.size() && value.find_first_not_of("0123456789", first) == std::string::npos;
}

void checkInvariants(const Script& script, const Outcome& outcome) {
  ASSERT_TRUE(outcome.status == 0 || outcome.status == 1) << outcome.status;
  if (outcome.status == 0) {
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(endsWith(outcome.output, kStopTail));
  } else {
    EXPECT_TRUE(isOneReport(outcome.error)) << outcome.error;
    EXPECT_EQ(outcome.output.find(support::kStopLine), std::string::npos);
  }
  if (outcome.left.score != script.start.score) {
    ASSERT_TRUE(outcome.left.score.has_value()) << "score.dat is gone";
    EXPECT_TRUE(isOneBestLine(*outcome.left.score)) << *outcome.left.score;
  }
  if (outcome.left.page != script.start.page) {
    ASSERT_TRUE(outcome.left.page.has_value()) << "the page is gone";
    EXPECT_EQ(outcome.left.page->rfind(" <html>\r\n", 0), 0u);
    EXPECT_TRUE(endsWith(*outcome.left.page, "</html>\r\n"));
    // The page comes after the best it shows.
    EXPECT_NE(outcome.left.score, script.start.score);
  }
  EXPECT_TRUE(outcome.others.empty()) << outcome.others.front();
}

TEST(Soak, RandomScriptsEndByAStopAndLeaveWholeFiles) {
  ScriptMaker maker(kSeed);
  int stopped = 0, saved = 0, comparedWithTheBuiltGame = 0;
  for (int k = 0; k < kScripts; ++k) {
    Script script = maker.make();
    SCOPED_TRACE("script " + std::to_string(k) + " of seed " + std::to_string(kSeed));
    Outcome inProcess = playInProcess(script);
    checkInvariants(script, inProcess);
    if (inProcess.status == 0) ++stopped;
    if (inProcess.left.score != script.start.score) ++saved;
    if (k % kBinaryEvery == 0) {
      Outcome built = playTheBuiltGame(script);
      ++comparedWithTheBuiltGame;
      EXPECT_EQ(built.status, inProcess.status);
      EXPECT_EQ(built.output, inProcess.output);
      EXPECT_EQ(built.error, inProcess.error);
      EXPECT_EQ(built.left.score, inProcess.left.score);
      EXPECT_EQ(built.left.page, inProcess.left.page);
      EXPECT_EQ(built.others, inProcess.others);
    }
    if (::testing::Test::HasFailure()) break;  // the first failing script is the one to see
  }
  // The mix reaches both stops and new bests, or the soak proves little.
  EXPECT_GT(stopped, kScripts / 20);
  EXPECT_GT(saved, kScripts / 20);
  RecordProperty("built_game_runs", comparedWithTheBuiltGame);
}

}  // namespace
}  // namespace pakupaku
