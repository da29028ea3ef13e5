/*
 * Checks record output byte for byte against a fake platform. Table-driven cases build console
 * records through small helpers and compare standard output, and file cases compare the block of
 * channel 200 instead. Each case resets the output and the console's open-line flag first, so its
 * expected bytes start with the owed CR LF only when that flag was set. Further cases cover the
 * handshake of a console read and how failed console writes end the program or are ignored.
 */
#include "runtime/record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/fake_platform.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "support.h"

namespace pakupaku {
namespace {

std::string blanks(std::size_t count) { return std::string(count, ' '); }
// The helpers' texts are string_views; this copy lets "+" join them with the literal pieces of an
// expected string.
std::string str(std::string_view text) { return std::string(text); }

// The cases' own texts and layouts: Shift-JIS characters among ASCII, so that
// every width counts bytes.
namespace own {
const std::string kWide = "\x82\xa0";                   // one double-byte character
const std::string kMarks = "\x81\x9d\x81\x9d\x81\x9d";  // three, six bytes
const std::string kYearSuffix = kWide + "y";
const std::string kMonthSuffix = "-";
const std::string kWeekSuffix = "w" + kWide;
const std::string kBoxRightEdge = " ]";
const std::string kPageDateIndent = kWide + kWide;
const std::string kBannerMarks = kMarks;
const std::string kFirstDateLine = "[   1" + kYearSuffix + " 1-" + " 1" + kWeekSuffix + " ]";
const std::string kTurnsTaken = kMarks;
const std::string kScoreLabel = "        " + kWide;
const std::string kPasswordLabel = "  key" + kWide;
// One byte short of the 79-column budget, so the check left < lineBudget holds and the item does
// not fold.
const std::string kPageExtraInvite = std::string(76, 'i') + kWide;  // 78 bytes
const std::string kPageScoreLabel = "<b>" + kWide;
const std::string kPageDaysLabel = "<br>" + kWide;
// The fold comes after byte 79, where the two-byte character ends (77 + 2), so it is not cut; the
// last 24 bytes go on a second line behind its own leading blank.
const std::string kPageMarquee = std::string(77, 'm') + kWide + std::string(24, 'n');  // 103
}  // namespace own

// A formatted record owes no leading blank, so the first literal " " is the line's first byte,
// which the console takes as carriage control and never shows.
const LayoutElement kBoxDateElements[] = {
    {" ", 0},
    {"[", 0},
    {{}, 4},
    {own::kYearSuffix, 0},
    {{}, 2},
    {own::kMonthSuffix, 0},
    {{}, 2},
    {own::kWeekSuffix, 0},
    {own::kBoxRightEdge, 0},
};
const RecordLayout kBoxDate{kBoxDateElements};

// The trailing empty literal places nothing, because emit returns at once on a zero count.
const LayoutElement kPageDateElements[] = {
    {" ", 0}, {own::kPageDateIndent, 0}, {{}, 4}, {own::kYearSuffix, 0},
    {{}, 2},  {own::kMonthSuffix, 0},    {{}, 2}, {own::kWeekSuffix, 0},
    {"", 0},
};
const RecordLayout kPageDate{kPageDateElements};

// A two-column field: any value whose text is longer than two bytes shows as "**".
const LayoutElement kNarrowElements[] = {{" ", 0}, {{}, 2}};
const RecordLayout kNarrow{kNarrowElements};

void integers(Runtime& runtime, ChannelRef to, std::initializer_list<std::int32_t> values) {
  beginFreeFormRecord(runtime, to);
  for (std::int32_t value : values) appendIntegerItem(runtime, value);
  endRecord(runtime);
}

// A formatted record: each value fills the next integer field, after the literals in front of it.
void formatted(Runtime& runtime, ChannelRef to, const RecordLayout& layout,
               std::initializer_list<std::int32_t> values) {
  beginFormattedRecord(runtime, to, layout);
  for (std::int32_t value : values) appendIntegerItem(runtime, value);
  endRecord(runtime);
}

// A character item clears separatorDue, so the integer after the first text takes 11 columns and
// not 12.
void items(Runtime& runtime, ChannelRef to, std::string_view first, std::int32_t value,
           std::string_view last) {
  beginFreeFormRecord(runtime, to);
  appendCharacterItem(runtime, first);
  appendIntegerItem(runtime, value);
  appendCharacterItem(runtime, last);
  endRecord(runtime);
}

// One record case: the open-line state before it, the record it builds and its exact bytes.
struct RecordCase {
  const char* name;
  bool lineOpen;  // the console line is open before the record
  std::function<void(Runtime&, ChannelRef)> build;
  std::string expected;
};

class RecordOutput : public ::testing::Test {
 protected:
  FakePlatform fake;
  Runtime runtime{fake};
};

TEST_F(RecordOutput, ConsoleRecordsHaveTheirExactBytes) {
  const ChannelRef console = ChannelRef::console();
  const std::string text79(79, 'x');
  const std::string text200(200, 'y');
  const std::vector<RecordCase> cases = {
      {"populations under the header", true,
       [](Runtime& r, ChannelRef to) {
         // The first integer owes the leading blank plus 11 - 3 = 8 fill, which is 9 blanks; the
         // console drops the first as carriage control, leaving 8. Each later field is 12 wide, so
         // "80" gets 10 blanks.
         integers(r, to, {200, 80, 30, 10});
       },
       "\r\n" + blanks(8) + "200" + blanks(10) + "80" + blanks(10) + "30" + blanks(10) + "10"},
      {"first record of a run has no line end in front", false,
       [](Runtime& r, ChannelRef to) { writeTextRecord(r, to, own::kBannerMarks); },
       str(own::kBannerMarks)},
      {"box date line for the first week", true,
       [](Runtime& r, ChannelRef to) {
         formatted(r, to, kBoxDate, {1, 1, 1});
       },
       "\r\n" + str(own::kFirstDateLine)},
      {"box date line with a two-digit year", true,
       [](Runtime& r, ChannelRef to) {
         formatted(r, to, kBoxDate, {12, 3, 4});
       },
       "\r\n[  12" + str(own::kYearSuffix) + " 3" + str(own::kMonthSuffix) + " 4" +
           str(own::kWeekSuffix) + " ]"},
      {"a year too wide for its field shows asterisks", true,
       [](Runtime& r, ChannelRef to) {
         // Five characters do not fit a 4-column field, so the year shows as four asterisks.
         formatted(r, to, kBoxDate, {10000, 1, 1});
       },
       "\r\n[****" + str(own::kYearSuffix) + " 1" + str(own::kMonthSuffix) + " 1" +
           str(own::kWeekSuffix) + " ]"},
      {"integer then text: no blank between", true,
       [](Runtime& r, ChannelRef to) { items(r, to, {}, 30, own::kTurnsTaken); },
       "\r\n" + blanks(9) + "30" + str(own::kTurnsTaken)},
      {"text then integer: right-justified in 11 columns", true,
       [](Runtime& r, ChannelRef to) { items(r, to, own::kScoreLabel, 456, {}); },
       "\r\n" + str(own::kScoreLabel) + blanks(8) + "456"},
      {"text then text: directly after each other", true,
       [](Runtime& r, ChannelRef to) {
         beginFreeFormRecord(r, to);
         // Two character items run straight on; only the line's leading blank survives in front of
         // the first.
         appendCharacterItem(r, own::kPasswordLabel);
         appendCharacterItem(r, "PMKHI880  ");
         endRecord(r);
       },
       "\r\n" + str(own::kPasswordLabel) + "PMKHI880  "},
      {"an empty item alone is an empty line", true,
       [](Runtime& r, ChannelRef to) { writeTextRecord(r, to, {}); }, "\r\n"},
      {"an integer alone keeps its 11 columns", true,
       [](Runtime& r, ChannelRef to) { integers(r, to, {5}); }, "\r\n" + blanks(10) + "5"},
      {"the widest integer fills its field", true,
       [](Runtime& r, ChannelRef to) { integers(r, to, {-2147483648}); }, "\r\n-2147483648"},
      {"the widest integer after another one gets one separator blank", true,
       [](Runtime& r, ChannelRef to) {
         // The second field is 12 wide for an 11-byte text, which leaves exactly 1 blank.
         integers(r, to, {1, -2147483648});
       },
       "\r\n" + blanks(10) + "1 -2147483648"},
      {"a seventh integer begins a new line", true,
       [](Runtime& r, ChannelRef to) {
         // The budget falls 79, 68, 56, 44, 32, 20, 8; the seventh field needs 12, which is not
         // below 8, so it opens a new line with fill 12 - 1 = 11, and carriage control takes one
         // of them.
         integers(r, to, {1, 2, 3, 4, 5, 6, 7});
       },
       "\r\n" + blanks(10) + "1" + blanks(11) + "2" + blanks(11) + "3" + blanks(11) + "4" +
           blanks(11) + "5" + blanks(11) + "6" + "\r\n" + blanks(10) + "7"},
      {"a 78-byte item fits on one line", true,
       [](Runtime& r, ChannelRef to) { writeTextRecord(r, to, own::kPageExtraInvite); },
       "\r\n" + str(own::kPageExtraInvite)},
      {"a 79-byte item folds with nothing left", true,
       [text79](Runtime& r, ChannelRef to) { writeTextRecord(r, to, text79); },
       "\r\n" + text79 + "\r\n"},
      {"a negative length counts as nothing", true,
       [](Runtime& r, ChannelRef to) {
         beginFreeFormRecord(r, to);
         // Nothing is placed, so endLine sends only the owed blank, which the console takes as
         // carriage control; the open line's CR LF is all that appears.
         appendCharacterItem(r, "abc", -3);
         endRecord(r);
       },
       "\r\n"},
      {"a long formatted record stays one line", true,
       [text200](Runtime& r, ChannelRef to) {
         // A formatted record never checks the line budget, so 200 bytes stay on one line; they
         // pass through several 132-byte pieces that are flushed in order.
         const LayoutElement elements[] = {{" ", 0}, {text200, 0}, {{}, 3}};
         const RecordLayout layout{elements};
         formatted(r, to, layout, {42});
       },
       "\r\n" + text200 + " 42"},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake.output.clear();
    runtime.console.lineOpen = c.lineOpen;
    c.build(runtime, console);
    EXPECT_EQ(fake.output, c.expected);
    // Every console record leaves its line open, owing its CR LF to whatever comes next.
    EXPECT_TRUE(runtime.console.lineOpen);
  }
}

TEST_F(RecordOutput, NarrowFormattedFields) {
  const std::pair<std::int32_t, std::string> cases[] = {
      {100, "**"}, {-10, "**"}, {-9, "-9"}, {7, " 7"}};
  for (const auto& [value, shown] : cases) {
    SCOPED_TRACE(value);
    fake.output.clear();
    // With no line open, the output is the field alone and has no CR LF in front.
    runtime.console.lineOpen = false;
    formatted(runtime, ChannelRef::console(), kNarrow, {value});
    EXPECT_EQ(fake.output, shown);
  }
}

// Channel 200 sits in slot 0 with writing already set, so beginRecord calls no beginWriting;
// written() returns the block up to its fill.
class FileRecordOutput : public RecordOutput {
 protected:
  void SetUp() override {
    auto channel = std::make_unique<FileChannel>();
    channel->channelNumber = 200;
    channel->writing = true;
    runtime.channels.slots[0] = std::move(channel);
  }
  std::string written() {
    FileChannel& channel = *runtime.channels.slots[0];
    return std::string(channel.block, static_cast<std::size_t>(channel.fill));
  }
};

// File lines keep their leading blank and end in CR LF. For 123 that is 1 + 8 = 9 blanks, and for
// 0 it is 1 + 10 = 11.
TEST_F(FileRecordOutput, FileLinesHaveTheirExactBytes) {
  const std::vector<RecordCase> cases = {
      {"a best score of 123", false, [](Runtime& r, ChannelRef to) { integers(r, to, {123}); },
       blanks(9) + "123\r\n"},
      {"a best score of 0", false, [](Runtime& r, ChannelRef to) { integers(r, to, {0}); },
       blanks(11) + "0\r\n"},
      {"the page's score line", false,
       [](Runtime& r, ChannelRef to) {
         items(r, to, own::kPageScoreLabel, 123, own::kPageDaysLabel);
       },
       " " + str(own::kPageScoreLabel) + blanks(8) + "123" + str(own::kPageDaysLabel) + "\r\n"},
      {"the page's date line keeps its first blank", false,
       [](Runtime& r, ChannelRef to) {
         formatted(r, to, kPageDate, {1, 1, 1});
       },
       " " + str(own::kPageDateIndent) + "   1" + str(own::kYearSuffix) + " 1" +
           str(own::kMonthSuffix) + " 1" + str(own::kWeekSuffix) + "\r\n"},
      {"a 103-byte item folds after its 79th byte", false,
       [](Runtime& r, ChannelRef to) { writeTextRecord(r, to, own::kPageMarquee); },
       " " + str(own::kPageMarquee.substr(0, 79)) + "\r\n " + str(own::kPageMarquee.substr(79)) +
           "\r\n"},
      {"a 78-byte item fits", false,
       [](Runtime& r, ChannelRef to) { writeTextRecord(r, to, own::kPageExtraInvite); },
       " " + str(own::kPageExtraInvite) + "\r\n"},
      {"an empty item is a line holding one blank", false,
       [](Runtime& r, ChannelRef to) { writeTextRecord(r, to, {}); }, " \r\n"},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the block between cases makes each comparison see only its own record.
    runtime.channels.slots[0]->fill = 0;
    c.build(runtime, ChannelRef::file(200));
    EXPECT_EQ(written(), c.expected);
    // A file record writes nothing to standard output and leaves the console's open line
    // untouched.
    EXPECT_EQ(fake.output, "");
    EXPECT_FALSE(runtime.console.lineOpen);
  }
}

// An interactive read ends the prompt's open line before it waits and owes
// nothing after; a redirected read leaves the line end to the next record.
// Either way the next record starts on a line of its own.
TEST_F(RecordOutput, AReadEndsThePromptsLineBeforeItOrLeavesItToTheNextRecord) {
  struct Case {
    const char* what;
    bool sharedConsole;
    std::string duringRead;  // standard output while the read waits
  };
  const Case cases[] = {
      {"interactive", true, "ask\r\n"},
      {"redirected", false, "ask"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh platform and runtime per case, so the output holds only this case's bytes.
    FakePlatform platform;
    Runtime local(platform);
    local.console.sharedConsole = c.sharedConsole;
    writeTextRecord(local, ChannelRef::console(), "ask");
    // Interactive: the prompt's line is open, so its CR LF is written now, before the wait.
    beginConsoleRead(local);
    EXPECT_EQ(platform.output, c.duringRead);
    // Only an interactive console clears the owed line end; a redirected one keeps it, and the
    // next record sends the CR LF in front of "next".
    endConsoleRead(local);
    writeTextRecord(local, ChannelRef::console(), "next");
    EXPECT_EQ(platform.output, "ask\r\nnext");
  }
}

// A full device maps to 6422 and refused access to 6421; either stops the program with exit status
// 1 and a report naming WRITE(CON).
TEST_F(RecordOutput, AFailedConsoleWriteEndsTheProgramWithItsCause) {
  const std::pair<Failure, std::int32_t> cases[] = {
      {Failure::deviceFull, 6422},
      {Failure::accessDenied, 6421},
  };
  for (const auto& [failure, number] : cases) {
    SCOPED_TRACE(number);
    FakePlatform platform;
    Runtime local(platform);
    platform.outputError = failure;
    EXPECT_EQ(support::exitStatusOf([&] { writeTextRecord(local, ChannelRef::console(), "lost"); }),
              1);
    EXPECT_EQ(platform.error.rfind(support::errorReport(number, "WRITE(CON)"), 0), 0u)
        << platform.error;
  }
}

// writeConsole stops only on a full device or refused access, so this failure is passed over. The
// "\r\n" in front of "seen" shows that the lost record still left its line open.
TEST_F(RecordOutput, OtherConsoleWriteShortfallsAreIgnored) {
  fake.outputError = Failure::other;
  writeTextRecord(runtime, ChannelRef::console(), "gone");
  fake.outputError = Failure::none;
  writeTextRecord(runtime, ChannelRef::console(), "seen");
  EXPECT_EQ(fake.output, "\r\nseen");
}

}  // namespace
}  // namespace pakupaku
