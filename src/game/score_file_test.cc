// Tests of the high-score file over the in-memory platform: what a load takes
// from score.dat (and that it leaves the file alone), and what a save leaves;
// and both of the game's saves, score.dat and the page, on a full disk.
#include "game/score_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "game/score_page.h"
#include "platform/fake_platform.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "support.h"

namespace pakupaku {
namespace {

using support::errorReport;
using support::exitStatusOf;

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
    int status = exitStatusOf([&] { loadHighScore(runtime, state); });
    if (c.error == 0) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(state.highScore, c.loaded);
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(fake.error, errorReport(c.error, "READ(score.dat)"));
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
  EXPECT_EQ(exitStatusOf([&] { saveHighScore(runtime, state); }), 1);
  EXPECT_EQ(fake.error, errorReport(errors::kWriteAccessDenied, "WRITE(score.dat)"));
  EXPECT_EQ(fake.files["score.dat"].bytes, "        1234\r\n");
}

// A save on a full disk fails when the close writes the file; the exit steps
// try the close once more and report it again. The old file stays, whole, and
// nothing else is left.
TEST(Saves, AFullDiskIsReportedAtTheCloseAndAgainByTheExitSteps) {
  struct Case {
    std::string name;   // on disk
    std::string shown;  // in the report
    std::string before;
    std::function<void(Runtime&, GameState&)> save;
  };
  const Case cases[] = {
      {"score.dat", "score.dat", "         123\r\n",
       [](Runtime& runtime, GameState& state) { saveHighScore(runtime, state); }},
      {std::string(kPageFileName.onDisk), std::string(kPageFileName.shown),
       " <html>an older page</html>\r\n",
       [](Runtime& runtime, GameState& state) {
         writeHighScorePage(runtime, state, PageForm::clearing);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.files[c.name].bytes = c.before;
    fake.noSpace = true;
    Runtime runtime(fake);
    GameState state;
    state.highScore = 456;
    EXPECT_EQ(exitStatusOf([&] { c.save(runtime, state); }), 1);
    const std::string once = errorReport(errors::kDeviceFull, "CLOSE(" + c.shown + ")");
    EXPECT_EQ(fake.error, once + once);
    EXPECT_EQ(fake.files[c.name].bytes, c.before);
    EXPECT_EQ(fake.files.size(), 1u);
  }
}

}  // namespace
}  // namespace pakupaku
