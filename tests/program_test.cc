// The built game, run as a player with a script on standard input would run
// it: the exact bytes of standard output and standard error, and the status.
#include <gtest/gtest.h>

#include <string>

#include "game/texts.h"
#include "run_program.h"
#include "textio/stop.h"

namespace pakupaku {
namespace {

using testing::ProgramRun;
using testing::runProgram;
using testing::TemporaryDirectory;

const std::string kLineEnd = "\r\n";

std::string line(std::string_view text) { return kLineEnd + std::string(text); }

std::string dateLine(const char* year, const char* month, const char* week) {
  return line(std::string("|") + year + std::string(texts::kYearSuffix) + month +
              std::string(texts::kMonthSuffix) + week + std::string(texts::kWeekSuffix) + "  |");
}

std::string statusScreen(const std::string& date, const std::string& populations) {
  return line(texts::kBoxRule) + date + line(texts::kBoxRule) + line(texts::kPopulationHeader) +
         line(populations);
}

std::string menu() { return line(texts::kMenuQuestion) + line(texts::kMenuChoices); }

// Everything up to the first question, with standard output redirected: no
// line end before the first banner line, one before every later line.
std::string startOfRun() {
  return std::string(texts::kBannerMarks) + line(texts::kBannerTitle) +
         line(texts::kBannerGoal) + line(texts::kBannerMarks) + line("") +
         statusScreen(line(texts::kFirstDateLine),
                      "        200          80          30          10") +
         menu();
}

std::string report(int number) {
  return "\r\nrun-time error F" + std::to_string(number) + ": READ(CON)\r\n- " +
         std::string(errorMessage(number)) + "\r\n";
}

class Program : public ::testing::Test {
 protected:
  ProgramRun run(const std::string& input) { return runProgram(directory.path(), input); }
  TemporaryDirectory directory;
};

TEST_F(Program, StartsWithTheBannerAndTheFirstStatusScreen) {
  ProgramRun result = run("");
  // The end of input at the menu stops the game; the exit steps end the line.
  EXPECT_EQ(result.output, startOfRun() + kLineEnd);
  EXPECT_EQ(result.error, report(6501));
  EXPECT_EQ(result.status, 1);
}

TEST_F(Program, AmountsOutOfRangeBringThePromptBackUntilOneFits) {
  ProgramRun result = run("1\n251\n-3\n250\n");
  const std::string prompt = line(texts::kAmountPromptPlants);
  // 450 plants grow to 540 and lose 53 to animal A: 486.
  EXPECT_EQ(result.output,
            startOfRun() + prompt + prompt + prompt +
                statusScreen(dateLine("   1", " 1", " 2"),
                             "        486          70          25          11") +
                menu() + kLineEnd);
  EXPECT_EQ(result.status, 1);
}

TEST_F(Program, AnAmountOfZeroGoesBackToTheMenuWithoutAWeekPassing) {
  ProgramRun result = run("4\n0\n");
  EXPECT_EQ(result.output, startOfRun() + line(texts::kAmountPromptAnimalC) + menu() + kLineEnd);
  EXPECT_EQ(result.error, report(6501));
}

TEST_F(Program, ACommaAsTheFirstAnswerPassesAWeekWithNothingAdded) {
  ProgramRun result = run(",\n");
  EXPECT_EQ(result.output,
            startOfRun() +
                statusScreen(dateLine("   1", " 1", " 2"),
                             "        186          70          25          11") +
                menu() + kLineEnd);
}

TEST_F(Program, AnUnreadableAnswerEndsTheGameWithItsErrorNumber) {
  const std::pair<const char*, int> cases[] = {
      {"abc\n", 6101},        // a word
      {"5.0\n", 6101},        // a decimal point
      {"2147483648\n", 6100}, // beyond 32 bits
      {"1#0\n", 6303},        // a radix below 2
      {"16#1#0\n", 6302},     // a second radix sign
      {"'5'\n", 6504},        // a quoted value
      {"*5\n", 6502},         // an empty repeat count
      {"2*3*4\n", 6503},      // a second repeat count
  };
  for (const auto& [input, number] : cases) {
    SCOPED_TRACE(input);
    ProgramRun result = run(input);
    EXPECT_EQ(result.output, startOfRun() + kLineEnd);
    EXPECT_EQ(result.error, report(number));
    EXPECT_EQ(result.status, 1);
  }
}

}  // namespace
}  // namespace pakupaku
