// Tests of the file channels over the in-memory platform: how a name is
// trimmed, which file an open reaches, the error number of every way an open
// fails, and how the block reaches the file.
#include "runtime/channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/fake_platform.h"
#include "platform/testing/failing_platform.h"
#include "runtime/errors.h"
#include "runtime/input.h"
#include "runtime/record.h"
#include "runtime/runtime.h"
#include "support.h"

namespace pakupaku {
namespace {

using support::errorReport;
using support::exitStatusOf;

class Channels : public ::testing::Test {
 protected:
  void writeRecord(std::int32_t channelNumber, const std::string& text) {
    writeTextRecord(runtime, ChannelRef::file(channelNumber), text);
  }

  FakePlatform fake;
  Runtime runtime{fake};
};

TEST_F(Channels, NamesAreCutTo259BytesThenTrimmedOfBlanks) {
  const std::string longName(257, 'n');
  struct Case {
    std::string given;
    std::string opened;
  };
  const Case cases[] = {
      {"  score.dat  ", "score.dat"},
      {"score.dat", "score.dat"},
      // The cut comes first: the blanks it leaves at the end are trimmed too.
      {"  " + longName + "  tail", longName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.substr(0, 20));
    FakePlatform platform;
    Runtime local(platform);
    openChannel(local, 200, c.given);
    EXPECT_EQ(channelName(*findChannel(local, 200)), c.opened);
    EXPECT_EQ(platform.files.size(), 1u);
    EXPECT_EQ(platform.files.count(c.opened), 1u);
  }
}

TEST_F(Channels, AnErrorReportShowsTheTrimmedName) {
  fake.files["score.dat"].directory = true;
  EXPECT_EQ(exitStatusOf([&] { openChannel(runtime, 200, "  score.dat  "); }), 1);
  EXPECT_EQ(fake.error, errorReport(errors::kOpenAccessDenied, "OPEN(score.dat)"));
}

TEST_F(Channels, OpenFailuresGiveTheNumberOfTheirCause) {
  struct Case {
    const char* what;
    std::function<void(FakePlatform&, Runtime&)> arrange;
    // Every file-system call fails with this cause; none: only `arrange` acts.
    Failure everyFileCallFails;
    std::int32_t number;
  };
  const Case cases[] = {
      {"open on another channel",
       [](FakePlatform&, Runtime& local) { openChannel(local, 100, "score.dat"); },
       Failure::none, errors::kAlreadyConnected},
      {"a directory",
       [](FakePlatform& platform, Runtime&) { platform.files["score.dat"].directory = true; },
       Failure::none, errors::kOpenAccessDenied},
      {"creation refused", [](FakePlatform& platform, Runtime&) { platform.accessDenied = true; },
       Failure::none, errors::kOpenAccessDenied},
      {"appeared after the existence test", nullptr, Failure::exists, errors::kFileExists},
      {"path missing", nullptr, Failure::notFound, errors::kFileNotFound},
      {"too many files", [](FakePlatform& platform, Runtime&) { platform.openFileLimit = 0; },
       Failure::none, errors::kTooManyOpenFiles},
      {"name refused", nullptr, Failure::invalid, errors::kInvalidName},
      {"a cause the open does not tell apart", nullptr, Failure::deviceFull, errors::kInvalidName},
      {"every slot taken",
       [](FakePlatform&, Runtime& local) {
         for (std::int32_t number = 1; number <= kChannelSlots; ++number) {
           openChannel(local, number, "file" + std::to_string(number));
         }
       },
       Failure::none, errors::kNoFreeChannel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    FailingPlatform failing(platform);
    if (c.everyFileCallFails != Failure::none) {
      failing.failAfter = 0;
      failing.cause = c.everyFileCallFails;
    }
    Runtime local(failing);
    if (c.arrange) c.arrange(platform, local);
    EXPECT_EQ(exitStatusOf([&] { openChannel(local, 200, "score.dat"); }), 1);
    EXPECT_EQ(platform.error, errorReport(c.number, "OPEN(score.dat)"));
    // The exit steps closed whatever was open; no handle is left behind.
    EXPECT_EQ(platform.openCount(), 0);
  }
}

TEST_F(Channels, AFullTableLeavesTheDiskAsItWas) {
  for (std::int32_t number = 1; number <= kChannelSlots; ++number) {
    openChannel(runtime, number, "file" + std::to_string(number));
  }
  EXPECT_EQ(exitStatusOf([&] { openChannel(runtime, 200, "score.dat"); }), 1);
  EXPECT_EQ(fake.files.count("score.dat"), 0u);
}

TEST_F(Channels, ClosingANumberThatIsNotOpenDoesNothing) {
  openChannel(runtime, 100, "page.html");
  closeChannel(runtime, 200);
  EXPECT_NE(findChannel(runtime, 100), nullptr);
  EXPECT_EQ(fake.openCount(), 1);
  EXPECT_EQ(fake.error, "");
}

TEST_F(Channels, ReopeningTheSameFileOnItsNumberKeepsThePosition) {
  fake.files["score.dat"].bytes = "12\r\n34\r\n";
  openChannel(runtime, 200, "score.dat");
  std::int32_t value = 0;
  readInteger(runtime, findChannel(runtime, 200)->input, value);
  EXPECT_EQ(value, 12);
  openChannel(runtime, 200, " score.dat ");
  readInteger(runtime, findChannel(runtime, 200)->input, value);
  EXPECT_EQ(value, 34);
  EXPECT_EQ(fake.openCount(), 1);
}

TEST_F(Channels, ReopeningANumberOnAnotherFileClosesTheFirstFile) {
  openChannel(runtime, 200, "first.dat");
  writeRecord(200, "kept");
  openChannel(runtime, 200, "second.dat");
  EXPECT_EQ(fake.files["first.dat"].bytes, " kept\r\n");
  EXPECT_EQ(channelName(*findChannel(runtime, 200)), "second.dat");
  EXPECT_EQ(fake.openCount(), 1);
}

TEST_F(Channels, AReadOnlyFileOpensForReadingAndRefusesTheCut) {
  fake.files["score.dat"] = FakeFile{"        1234\r\n", true};
  openChannel(runtime, 200, "score.dat");
  EXPECT_EQ(findChannel(runtime, 200)->access, FileAccess::readOnly);
  EXPECT_EQ(exitStatusOf([&] { writeRecord(200, "5"); }), 1);
  EXPECT_EQ(fake.error, errorReport(errors::kWriteAccessDenied, "WRITE(score.dat)"));
  EXPECT_EQ(fake.files["score.dat"].bytes, "        1234\r\n");
}

TEST_F(Channels, RecordsReplaceWhatTheFileHeldWithoutATail) {
  fake.files["score.dat"].bytes = std::string(40, 'x');
  openChannel(runtime, 200, "score.dat");
  writeRecord(200, "new");
  closeChannel(runtime, 200);
  EXPECT_EQ(fake.files["score.dat"].bytes, " new\r\n");
}

// Lines of 81 bytes (the leading blank, 78 bytes, the line end): twelve wait
// in the block (972 bytes); the thirteenth fills it and spills 29 bytes, so the
// full block goes out during that record and the rest at the close.
TEST_F(Channels, ABlockIsWrittenWhenItIsFullAndTheRestAtClose) {
  const std::string line(78, 'a');
  std::string expected;
  for (int k = 0; k < 13; ++k) expected += " " + line + "\r\n";
  fake.files["big.dat"].bytes = "old";
  openChannel(runtime, 1, "big.dat");
  for (int k = 0; k < 12; ++k) writeRecord(1, line);
  EXPECT_EQ(fake.files["big.dat"].bytes, "old");
  writeRecord(1, line);
  // The full block went to the new file; the old one is untouched until the close.
  ASSERT_EQ(fake.files.size(), 2u);
  EXPECT_EQ(std::next(fake.files.begin())->second.bytes, expected.substr(0, 1024));
  EXPECT_EQ(fake.files["big.dat"].bytes, "old");
  closeChannel(runtime, 1);
  EXPECT_EQ(fake.files["big.dat"].bytes, expected);
  EXPECT_EQ(fake.files.size(), 1u);
}

TEST_F(Channels, WriteFailuresAreReportedForTheRecordOrTheClose) {
  struct Case {
    const char* what;
    int records;  // of 81 bytes each; 13 overflow the block
    std::function<void(FakePlatform&, FailingPlatform&)> fault;
    std::string error;
  };
  const std::string fullDuringRecord = errorReport(errors::kDeviceFull, "WRITE(big.dat)");
  const std::string fullAtClose = errorReport(errors::kDeviceFull, "CLOSE(big.dat)");
  const Case cases[] = {
      // The exit steps try the block once more and fail the same way.
      {"disk full at close", 1, [](FakePlatform& p, FailingPlatform&) { p.noSpace = true; },
       fullAtClose + fullAtClose},
      {"disk full during a record", 13, [](FakePlatform& p, FailingPlatform&) { p.noSpace = true; },
       fullDuringRecord + fullAtClose},
      {"write refused at close", 1,
       [](FakePlatform&, FailingPlatform& failing) {
         failing.failAfter = 1;  // the new file is made; its write is refused
         failing.cause = Failure::accessDenied;
       },
       errorReport(errors::kWriteAccessDenied, "CLOSE(big.dat)") +
           errorReport(errors::kWriteAccessDenied, "CLOSE(big.dat)")},
      // A new file that falls short is never committed, whatever the cause.
      {"short write of another cause", 13, [](FakePlatform& p, FailingPlatform&) { p.shortWrite = 1000; },
       errorReport(errors::kWriteAccessDenied, "WRITE(big.dat)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    FailingPlatform failing(platform);
    Runtime local(failing);
    openChannel(local, 1, "big.dat");
    c.fault(platform, failing);
    int status = exitStatusOf([&] {
      for (int k = 0; k < c.records; ++k) {
        writeTextRecord(local, ChannelRef::file(1), std::string(78, 'a'));
      }
      closeChannel(local, 1);
    });
    EXPECT_EQ(status, c.error.empty() ? -1 : 1);
    EXPECT_EQ(platform.error, c.error);
    // Nothing half-made is left: the file this open created is gone again.
    EXPECT_EQ(platform.files.size(), 0u);
  }
}

}  // namespace
}  // namespace pakupaku
