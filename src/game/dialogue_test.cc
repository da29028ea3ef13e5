#include "game/dialogue.h"

#include <gtest/gtest.h>

#include <string>

#include "game/texts.h"
#include "game_in_process.h"
#include "platform/fake_platform.h"
#include "runtime/runtime.h"
#include "screens.h"

namespace pakupaku {
namespace {

std::string str(std::string_view text) { return std::string(text); }

using support::playOnFake;

void makeInteractive(FakePlatform& fake) {
  fake.terminalInput = fake.terminalOutput = true;
  fake.consoleInputDevice = fake.consoleOutputDevice = true;
}

TEST(Dialogue, AtAnInteractiveConsoleTheReadEndsEachPrompt) {
  FakePlatform fake;
  makeInteractive(fake);
  fake.input = "4\r\n0\r\n";
  EXPECT_EQ(playOnFake(fake), 1);  // the end of input stops it
  const std::string crlf = "\r\n";
  // The read writes the prompt's line end before it waits; the record after the
  // typed answer starts on the new line with no line end of its own.
  const std::string start =
      support::shiftJisFromUtf8(support::interactivePart(support::screen("start"), 0));
  EXPECT_EQ(fake.output, start + str(texts::kAmountPromptAnimalC) + crlf +
                             str(texts::kMenuQuestion) + crlf + str(texts::kMenuChoices) + crlf +
                             // At the end of input no line was taken, so the exit steps end it.
                             crlf);
}

TEST(Dialogue, OnlyATerminalGetsTheStartUpPause) {
  FakePlatform redirected;
  playOnFake(redirected);
  EXPECT_EQ(redirected.pausedMilliseconds, 0);

  FakePlatform terminal;
  makeInteractive(terminal);
  playOnFake(terminal);
  EXPECT_GT(terminal.pausedMilliseconds, 0);
  EXPECT_LE(terminal.pausedMilliseconds, 1000);
}

TEST(Dialogue, AChoiceOutsideOneToFourPassesAWeekAtOnce) {
  for (const char* choice : {"0\n", "5\n", "99\n", "-1\n"}) {
    SCOPED_TRACE(choice);
    FakePlatform fake;
    fake.input = choice;
    playOnFake(fake);
    // No amount prompt; the status box shows the second week.
    EXPECT_EQ(fake.output.find(str(texts::kAmountPromptPlants).substr(0, 10)), std::string::npos);
    EXPECT_NE(fake.output.find(str(texts::kWeekSuffix).insert(0, " 2")), std::string::npos);
  }
}

TEST(Dialogue, ACommaAtALaterAmountPromptReusesThePreviousAmount) {
  FakePlatform fake;
  // Plants 250 in the first week; in the second, the comma re-uses 250 for
  // plants again, but 250 is out of range for animal C, so its prompt comes back.
  fake.input = "1\n250\n4\n,\n";
  playOnFake(fake);
  const std::string promptC = "\r\n" + str(texts::kAmountPromptAnimalC);
  std::size_t first = fake.output.find(promptC);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(fake.output.find(promptC, first + 1), std::string::npos);
}

}  // namespace
}  // namespace pakupaku
