#include "runtime/stop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/fake_platform.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "support.h"

namespace pakupaku {
namespace {

using support::exitStatusOf;

class Stops : public ::testing::Test {
 protected:
  FakePlatform fake;
  Runtime runtime{fake};
};

// After a redirected read the console line is still open: it is ended before
// the stop line, and the line is ended twice after it. After an interactive
// read the player's Enter ended the line: only the stop line is written.
TEST_F(Stops, TheProgramStopEndsTheLinesTheReadLeftOpen) {
  struct Case {
    const char* what;
    bool lineOpen;
    std::string output;
  };
  const Case cases[] = {
      {"after a redirected read", true, "\r\nStop - Program terminated.\r\n\r\n"},
      {"after an interactive read", false, "Stop - Program terminated.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    Runtime local(platform);
    local.console.lineOpen = c.lineOpen;
    EXPECT_EQ(exitStatusOf([&] { programStop(local); }), 0);
    EXPECT_EQ(platform.output, c.output);
    EXPECT_EQ(platform.error, "");
  }
}

TEST_F(Stops, RunTimeErrorReportsHaveTheirExactLayout) {
  struct Case {
    std::int32_t number;
    StatementKind kind;
    std::string_view source;
    std::string head;
  };
  const Case cases[] = {
      {6501, StatementKind::read, "score.dat", "\r\nrun-time error F6501: READ(score.dat)\r\n- "},
      {6101, StatementKind::read, kConsoleName, "\r\nrun-time error F6101: READ(CON)\r\n- "},
      {6421, StatementKind::write, "score.dat", "\r\nrun-time error F6421: WRITE(score.dat)\r\n- "},
      {6414, StatementKind::open, "score.dat", "\r\nrun-time error F6414: OPEN(score.dat)\r\n- "},
      {6422, StatementKind::close, "page", "\r\nrun-time error F6422: CLOSE(page)\r\n- "},
      {6700, StatementKind::none, "ignored", "\r\nrun-time error F6700\r\n- "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    FakePlatform platform;
    Runtime local(platform);
    local.console.lineOpen = true;
    EXPECT_EQ(exitStatusOf([&] { runtimeErrorStop(local, c.number, c.kind, c.source); }), 1);
    EXPECT_EQ(platform.error, c.head + std::string(errorMessage(c.number)) + "\r\n");
    // Standard output only gets the line end of the exit steps.
    EXPECT_EQ(platform.output, "\r\n");
  }
}

TEST_F(Stops, AFailureDuringTheExitStepsEndsThemWithTheFirstStatus) {
  runtime.console.lineOpen = true;
  runtime.exiting = true;  // a program stop has begun its exit steps
  runtime.exitStatus = 0;
  EXPECT_EQ(exitStatusOf([&] {
              runtimeErrorStop(runtime, errors::kDeviceFull, StatementKind::close, "score.dat");
            }),
            0);
  EXPECT_EQ(fake.output, "");  // the console line is not ended any more
}

}  // namespace
}  // namespace pakupaku
