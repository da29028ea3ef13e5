// Tests of the high-score file over the in-memory platform: what a load takes
// from score.dat (and that it leaves the file alone), and what a save leaves.
#include "game/score_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/fake_platform.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "runtime/stop.h"

namespace pakupaku {
namespace {

std::string report(std::int32_t number, const std::string& kind) {
  return "\r\nrun-time error F" + std::to_string(number) + ": " + kind + "(score.dat)\r\n- " +
         std::string(errorMessage(number)) + "\r\n";
}

int statusOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const ProcessExit& exit) {
    return exit.status;
  }
  return -1;
}

TEST(LoadHighScore, TakesTheFirstValueAndLeavesTheFileAsItWas) {
  struct Case {
    std::optional<std::string> file;  // none: there is no score.dat
    std::int32_t loaded;
    std::int32_t error;  // 0 when the load succeeds
  };
  const Case cases[] = {
      {std::nullopt, 0, 0},
      {"", 0, 0},
      {"  \r\n\t\r\n  ", 0, 0},
      {std::string(1500, ' ') + "\r\n", 0, 0},  // more blanks than one fetch brings
      {"0", 0, 0},
      {"   0\r\n", 0, 0},
      {"         123\r\n", 123, 0},
      {"  12 34\r\n56\r\n", 12, 0},
      {"-40\r\n", -40, 0},
      {",77\r\n", 0, 0},  // a null value: the best stays 0
      {std::string(1500, ' ') + "\r\n  9\r\n", 9, 0},
      {"abc\r\n", 0, errors::kInvalidInteger},
      {"5.0\r\n", 0, errors::kInvalidInteger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file->substr(0, 16) : "no file");
    FakePlatform fake;
    if (c.file) fake.files["score.dat"].bytes = *c.file;
    Runtime runtime(fake);
    GameState state;
    state.highScore = -77;
    int status = statusOf([&] { loadHighScore(runtime, state); });
    if (c.error == 0) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(state.highScore, c.loaded);
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(fake.error, report(c.error, "READ"));
    }
    EXPECT_EQ(fake.files.count("score.dat"), c.file ? 1u : 0u);
    if (c.file) {
      EXPECT_EQ(fake.files["score.dat"].bytes, *c.file);
    }
    EXPECT_EQ(fake.openCount(), 0);
  }
}

TEST(SaveHighScore, LeavesOnlyTheNewLine) {
  struct Case {
    std::optional<std::string> before;
    std::int32_t best;
    std::string after;
  };
  const Case cases[] = {
      {std::nullopt, 0, "           0\r\n"},
      {std::string(40, '9'), 123, "         123\r\n"},
      {"  12 34\r\n", 15, "          15\r\n"},
      {"-40\r\n", -5, "          -5\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.best);
    FakePlatform fake;
    if (c.before) fake.files["score.dat"].bytes = *c.before;
    Runtime runtime(fake);
    GameState state;
    state.highScore = c.best;
    saveHighScore(runtime, state);
    EXPECT_EQ(fake.files["score.dat"].bytes, c.after);
    EXPECT_EQ(fake.openCount(), 0);
  }
}

TEST(SaveHighScore, AReadOnlyFileLoadsButRefusesTheSave) {
  FakePlatform fake;
  fake.files["score.dat"] = FakeFile{"        1234\r\n", true};
  Runtime runtime(fake);
  GameState state;
  loadHighScore(runtime, state);
  EXPECT_EQ(state.highScore, 1234);
  state.highScore = 5000;
  EXPECT_EQ(statusOf([&] { saveHighScore(runtime, state); }), 1);
  EXPECT_EQ(fake.error, report(errors::kWriteAccessDenied, "WRITE"));
  EXPECT_EQ(fake.files["score.dat"].bytes, "        1234\r\n");
}

TEST(SaveHighScore, AFullDiskIsReportedAtTheCloseAndAgainByTheExitSteps) {
  FakePlatform fake;
  fake.files["score.dat"].bytes = "         123\r\n";
  fake.noSpace = true;
  Runtime runtime(fake);
  GameState state;
  state.highScore = 456;
  EXPECT_EQ(statusOf([&] { saveHighScore(runtime, state); }), 1);
  EXPECT_EQ(fake.error,
            report(errors::kDeviceFull, "CLOSE") + report(errors::kDeviceFull, "CLOSE"));
  // The best score on disk is the old one, whole, and nothing else is left.
  EXPECT_EQ(fake.files["score.dat"].bytes, "         123\r\n");
  EXPECT_EQ(fake.files.size(), 1u);
}

}  // namespace
}  // namespace pakupaku
