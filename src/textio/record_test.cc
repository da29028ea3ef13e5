/*
 * Checks the exact bytes that record building produces on the console and on a file channel. Each
 * case runs a build function against a shared Io over a FakePlatform, then compares fake.output or
 * the channel's block with the expected string. On the console the first byte of each line is
 * carriage control: it is dropped and, when the previous line is still open, replaced by CR LF, so
 * most console expectations begin with "\r\n". On a file that byte is written as a blank and each
 * line ends with CR LF. Later tests cover how console reads settle the open line and how failed
 * console writes are handled.
 */
#include "textio/record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "files/channel.h"
#include "game/texts.h"
#include "platform/fake_platform.h"
#include "textio/io.h"
#include "textio/stop.h"

namespace pakupaku {
namespace {

std::string blanks(std::size_t count) { return std::string(count, ' '); }
std::string str(std::string_view text) { return std::string(text); }

// The leading " " literal is the line's carriage control, and the 4-, 2- and 2-wide fields take
// year, month and week; each value is right-justified in its field, so year 12 shows as two blanks
// then 12.
const LayoutElement kBoxDateElements[] = {
    {" ", 0},
    {"|", 0},
    {{}, 4},
    {texts::kYearSuffix, 0},
    {{}, 2},
    {texts::kMonthSuffix, 0},
    {{}, 2},
    {texts::kWeekSuffix, 0},
    {texts::kBoxRightEdge, 0},
};
const RecordLayout kBoxDate{kBoxDateElements};

// Page date layout for a file line, where the leading " " is written as a byte; the trailing empty
// literal is placed by endRecord and adds nothing.
const LayoutElement kPageDateElements[] = {
    {" ", 0}, {texts::kPageDateIndent, 0}, {{}, 4}, {texts::kYearSuffix, 0},
    {{}, 2},  {texts::kMonthSuffix, 0},    {{}, 2}, {texts::kWeekSuffix, 0},
    {"", 0},
};
const RecordLayout kPageDate{kPageDateElements};

// One carriage-control literal and one two-column field, for the overflow cases of
// NarrowFormattedFields.
const LayoutElement kNarrowElements[] = {{" ", 0}, {{}, 2}};
const RecordLayout kNarrow{kNarrowElements};

// Builds one free-form record of integers; each is right-justified in 11 columns, or in 12 once an
// earlier integer has set separatorDue.
void integers(Io& io, ChannelRef to, std::initializer_list<std::int32_t> values) {
  beginFreeFormRecord(io, to);
  for (std::int32_t value : values) appendIntegerItem(io, value);
  endRecord(io);
}

// Builds one formatted record: each value fills the next integer field of the layout, and
// endRecord places the literals after the last one.
void formatted(Io& io, ChannelRef to, const RecordLayout& layout,
               std::initializer_list<std::int32_t> values) {
  beginFormattedRecord(io, to, layout);
  for (std::int32_t value : values) appendIntegerItem(io, value);
  endRecord(io);
}

// Builds a free-form record of a character item, an integer and another character item, for the
// spacing rules between them.
void items(Io& io, ChannelRef to, std::string_view first, std::int32_t value,
           std::string_view last) {
  beginFreeFormRecord(io, to);
  appendCharacterItem(io, first);
  appendIntegerItem(io, value);
  appendCharacterItem(io, last);
  endRecord(io);
}

struct RecordCase {
  const char* name;
  bool lineOpen;  // the console line is open before the record
  std::function<void(Io&, ChannelRef)> build;
  std::string expected;
};

class RecordOutput : public ::testing::Test {
 protected:
  FakePlatform fake;
  Io io{fake};
};

TEST_F(RecordOutput, ConsoleRecordsHaveTheirExactBytes) {
  const ChannelRef console = ChannelRef::console();
  const std::string text79(79, 'x');
  const std::string text200(200, 'y');
  // An integer alone traces as one owed blank plus fill 10, so 11 pending blanks; the first is the
  // dropped carriage control, leaving 10 blanks before 5. For -2147483648 the fill is 0 and only
  // the carriage control remains.
  const std::vector<RecordCase> cases = {
      {"populations under the header", true,
       [](Io& io, ChannelRef to) {
         // 200 gets fill 8 in 11 columns; 80, 30 and 10 each follow an integer, so their width is
         // 12 and their fill 10.
         integers(io, to, {200, 80, 30, 10});
       },
       "\r\n" + blanks(8) + "200" + blanks(10) + "80" + blanks(10) + "30" + blanks(10) + "10"},
      {"first record of a run has no line end in front", false,
       [](Io& io, ChannelRef to) { writeTextRecord(io, to, texts::kBannerMarks); },
       str(texts::kBannerMarks)},
      {"box date line for the first week", true,
       [](Io& io, ChannelRef to) {
         // Every value fits its field, so no asterisks appear; the closing edge comes from the
         // last literal, which endRecord places.
         formatted(io, to, kBoxDate, {1, 1, 1});
       },
       "\r\n" + str(texts::kFirstDateLine)},
      {"box date line with a two-digit year", true,
       [](Io& io, ChannelRef to) {
         formatted(io, to, kBoxDate, {12, 3, 4});
       },
       "\r\n|  12" + str(texts::kYearSuffix) + " 3" + str(texts::kMonthSuffix) + " 4" +
           str(texts::kWeekSuffix) + "  |"},
      {"a year too wide for its field shows asterisks", true,
       [](Io& io, ChannelRef to) {
         // 10000 has 5 digits against a 4-wide field, so the field is filled with four asterisks
         // instead of being widened.
         formatted(io, to, kBoxDate, {10000, 1, 1});
       },
       "\r\n|****" + str(texts::kYearSuffix) + " 1" + str(texts::kMonthSuffix) + " 1" +
           str(texts::kWeekSuffix) + "  |"},
      {"integer then text: no blank between", true,
       [](Io& io, ChannelRef to) { items(io, to, {}, 30, texts::kTurnsTaken); },
       "\r\n" + blanks(9) + "30" + str(texts::kTurnsTaken)},
      {"text then integer: right-justified in 11 columns", true,
       [](Io& io, ChannelRef to) { items(io, to, texts::kScoreLabel, 456, {}); },
       "\r\n" + str(texts::kScoreLabel) + blanks(8) + "456"},
      {"text then text: directly after each other", true,
       [](Io& io, ChannelRef to) {
         // Placing the first item leaves pendingBlanks at 0, so the second item gets no blank in
         // front.
         beginFreeFormRecord(io, to);
         appendCharacterItem(io, texts::kPasswordLabel);
         appendCharacterItem(io, "PMKHI880  ");
         endRecord(io);
       },
       "\r\n" + str(texts::kPasswordLabel) + "PMKHI880  "},
      {"an empty item alone is an empty line", true,
       [](Io& io, ChannelRef to) { writeTextRecord(io, to, {}); }, "\r\n"},
      {"an integer alone keeps its 11 columns", true,
       [](Io& io, ChannelRef to) { integers(io, to, {5}); }, "\r\n" + blanks(10) + "5"},
      {"the widest integer fills its field", true,
       [](Io& io, ChannelRef to) { integers(io, to, {-2147483648}); }, "\r\n-2147483648"},
      {"the widest integer after another one gets one separator blank", true,
       [](Io& io, ChannelRef to) {
         // 1 takes 11 columns; the second integer has width 12 and length 11, so fill 1 puts
         // exactly one blank between them.
         integers(io, to, {1, -2147483648});
       },
       "\r\n" + blanks(10) + "1 -2147483648"},
      {"a seventh integer begins a new line", true,
       [](Io& io, ChannelRef to) {
         // The budget starts at 79 (78 bytes fit, 79 fold), drops to 68 after the first integer
         // and by 12 for each next one, reaching 8 after the sixth; 12 is not below 8, so the
         // seventh ends the line and its 11 fill blanks start the new one with the carriage
         // control.
         integers(io, to, {1, 2, 3, 4, 5, 6, 7});
       },
       "\r\n" + blanks(10) + "1" + blanks(11) + "2" + blanks(11) + "3" + blanks(11) + "4" +
           blanks(11) + "5" + blanks(11) + "6" + "\r\n" + blanks(10) + "7"},
      {"a 78-byte item fits on one line", true,
       [](Io& io, ChannelRef to) { writeTextRecord(io, to, texts::kPageExtraInvite); },
       "\r\n" + str(texts::kPageExtraInvite)},
      {"a 79-byte item folds with nothing left", true,
       [text79](Io& io, ChannelRef to) { writeTextRecord(io, to, text79); },
       "\r\n" + text79 + "\r\n"},
      {"a negative length counts as nothing", true,
       [](Io& io, ChannelRef to) {
         // A negative length counts as 0, so this is the same as an empty item: only the carriage
         // control, which becomes CR LF.
         beginFreeFormRecord(io, to);
         appendCharacterItem(io, "abc", -3);
         endRecord(io);
       },
       "\r\n"},
      {"a long formatted record stays one line", true,
       [text200](Io& io, ChannelRef to) {
         // Formatted records never check the line budget, so the 200-byte literal is not folded;
         // the 3-wide field shows 42 after one blank.
         const LayoutElement elements[] = {{" ", 0}, {text200, 0}, {{}, 3}};
         const RecordLayout layout{elements};
         formatted(io, to, layout, {42});
       },
       "\r\n" + text200 + " 42"},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The Io is reused across cases; beginRecord resets the record state, and lineOpen is set here
    // so each case decides whether a CR LF is owed in front.
    fake.output.clear();
    io.console.lineOpen = c.lineOpen;
    c.build(io, console);
    EXPECT_EQ(fake.output, c.expected);
    // endLine marks the console line open after every console record.
    EXPECT_TRUE(io.console.lineOpen);
  }
}

TEST_F(RecordOutput, NarrowFormattedFields) {
  const std::pair<std::int32_t, std::string> cases[] = {
      {100, "**"}, {-10, "**"}, {-9, "-9"}, {7, " 7"}};
  for (const auto& [value, shown] : cases) {
    SCOPED_TRACE(value);
    fake.output.clear();
    // With the line closed the carriage control adds no CR LF, so the output is the field alone.
    io.console.lineOpen = false;
    formatted(io, ChannelRef::console(), kNarrow, {value});
    EXPECT_EQ(fake.output, shown);
  }
}

class FileRecordOutput : public RecordOutput {
 protected:
  void SetUp() override {
    auto channel = std::make_unique<FileChannel>();
    channel->channelNumber = 200;
    // With writing already set, beginRecord does not call beginWriting, and records append
    // straight into this channel's block.
    channel->writing = true;
    io.channels.slots[0] = std::move(channel);
  }
  std::string written() {
    FileChannel& channel = *io.channels.slots[0];
    // The bytes appended to the channel's block so far, up to its fill.
    return std::string(channel.block, static_cast<std::size_t>(channel.fill));
  }
};

TEST_F(FileRecordOutput, FileLinesHaveTheirExactBytes) {
  const std::vector<RecordCase> cases = {
      {"a best score of 123", false, [](Io& io, ChannelRef to) { integers(io, to, {123}); },
       blanks(9) + "123\r\n"},
      {"a best score of 0", false, [](Io& io, ChannelRef to) { integers(io, to, {0}); },
       blanks(11) + "0\r\n"},
      {"the page's score line", false,
       [](Io& io, ChannelRef to) {
         // On a file the owed blank is written: the score label, 8 fill blanks for 123 in 11
         // columns, then the days label with no blank in front.
         items(io, to, texts::kPageScoreLabel, 123, texts::kPageDaysLabel);
       },
       " " + str(texts::kPageScoreLabel) + blanks(8) + "123" + str(texts::kPageDaysLabel) + "\r\n"},
      {"the page's date line keeps its first blank", false,
       [](Io& io, ChannelRef to) {
         formatted(io, to, kPageDate, {1, 1, 1});
       },
       " " + str(texts::kPageDateIndent) + "   1" + str(texts::kYearSuffix) + " 1" +
           str(texts::kMonthSuffix) + " 1" + str(texts::kWeekSuffix) + "\r\n"},
      {"a 103-byte item folds after its 79th byte", false,
       [](Io& io, ChannelRef to) { writeTextRecord(io, to, texts::kPageMarquee); },
       " " + str(texts::kPageMarquee.substr(0, 79)) + "\r\n " +
           str(texts::kPageMarquee.substr(79)) + "\r\n"},
      {"a 78-byte item fits", false,
       [](Io& io, ChannelRef to) { writeTextRecord(io, to, texts::kPageExtraInvite); },
       " " + str(texts::kPageExtraInvite) + "\r\n"},
      {"an empty item is a line holding one blank", false,
       [](Io& io, ChannelRef to) { writeTextRecord(io, to, {}); }, " \r\n"},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting fill empties the block between cases, so each expectation holds one record's
    // lines.
    io.channels.slots[0]->fill = 0;
    c.build(io, ChannelRef::file(200));
    EXPECT_EQ(written(), c.expected);
    EXPECT_EQ(fake.output, "");
    // File records neither write to standard output nor change the console's open-line flag.
    EXPECT_FALSE(io.console.lineOpen);
  }
}

TEST_F(FileRecordOutput, TheMarqueeFoldSplitsCongratulation) {
  // The fold after the 79th byte falls inside the word, and the continuation line begins with its
  // own blank.
  writeTextRecord(io, ChannelRef::file(200), texts::kPageMarquee);
  std::string bytes = written();
  EXPECT_NE(bytes.find("Congratulat\r\n ion !!"), std::string::npos);
}

TEST_F(RecordOutput, AnInteractiveReadEndsTheOpenLineAndOwesNothingAfter) {
  io.console.sharedConsole = true;
  writeTextRecord(io, ChannelRef::console(), "ask");
  // With a shared console the read ends the open line at once, so the prompt is followed by CR LF
  // before any input.
  beginConsoleRead(io);
  EXPECT_EQ(fake.output, "ask\r\n");
  // endConsoleRead marks the line closed, so the next record puts no CR LF in front of next.
  endConsoleRead(io);
  writeTextRecord(io, ChannelRef::console(), "next");
  EXPECT_EQ(fake.output, "ask\r\nnext");
}

TEST_F(RecordOutput, ARedirectedReadLeavesTheLineEndToTheNextRecord) {
  writeTextRecord(io, ChannelRef::console(), "ask");
  // Without a shared console neither call writes or clears lineOpen, so the CR LF comes from the
  // next record's carriage control.
  beginConsoleRead(io);
  endConsoleRead(io);
  EXPECT_EQ(fake.output, "ask");
  writeTextRecord(io, ChannelRef::console(), "next");
  EXPECT_EQ(fake.output, "ask\r\nnext");
}

TEST_F(RecordOutput, AFailedConsoleWriteEndsTheProgramWithItsCause) {
  const std::pair<Failure, const char*> cases[] = {
      {Failure::deviceFull, "\r\nrun-time error F6422: WRITE(CON)\r\n- "},
      {Failure::accessDenied, "\r\nrun-time error F6421: WRITE(CON)\r\n- "},
  };
  for (const auto& [failure, report] : cases) {
    FakePlatform platform;
    Io local(platform);
    platform.outputError = failure;
    // runtimeErrorStop ends through the platform's exit, which surfaces here as a ProcessExit
    // exception; reaching the next line means the write did not stop the program.
    try {
      writeTextRecord(local, ChannelRef::console(), "lost");
      ADD_FAILURE() << "the write did not stop the program";
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.status, 1);
    }
    // rfind at position 0 checks only that the report starts with the expected head; the message
    // after it is not compared.
    EXPECT_EQ(platform.error.rfind(report, 0), 0u) << platform.error;
  }
}

TEST_F(RecordOutput, OtherConsoleWriteShortfallsAreIgnored) {
  fake.outputError = Failure::other;
  // The failed write raises no stop, yet endLine still marks the line open, so the next record
  // begins with CR LF.
  writeTextRecord(io, ChannelRef::console(), "gone");
  fake.outputError = Failure::none;
  writeTextRecord(io, ChannelRef::console(), "seen");
  EXPECT_EQ(fake.output, "\r\nseen");
}

}  // namespace
}  // namespace pakupaku
