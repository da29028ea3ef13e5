// Tests of the value reader: typed lines on the console, lines from a pipe,
// the file channel as a source, and the console line end a read settles.
#include "runtime/input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "runtime/channel.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "support.h"

namespace pakupaku {
namespace {

// What a target holds before the statement; a null value leaves it so.
constexpr std::int32_t kBefore = -77;
const std::string kTextBefore = "XXXXXXXXXX";

// Bytes with line ends and non-ASCII shown as escapes, for failure messages.
std::string visible(const std::string& bytes) {
  std::string shown;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += static_cast<char>(byte);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    }
  }
  return shown;
}

using support::exitStatusOf;

// The report of a run-time error stop in a read statement.
std::string readReport(std::int32_t errorNumber, const std::string& source) {
  return support::errorReport(errorNumber, "READ(" + source + ")");
}

// Checks that the statement either stored or ended the program with the
// error expected (0 for none).
void expectStopped(FakePlatform& fake, int status, std::int32_t error, const std::string& source) {
  if (error == 0) {
    EXPECT_EQ(status, -1);
    EXPECT_EQ(fake.error, "");
  } else {
    EXPECT_EQ(status, 1);
    EXPECT_EQ(fake.error, readReport(error, source));
  }
}

struct IntegerCase {
  std::string input;
  std::int32_t value;  // after the statement: kBefore for a null value
  std::int32_t error;  // the error that ends the program, or 0
};

struct TextCase {
  std::string input;
  std::string value;  // the 10 bytes after the statement
  std::int32_t error;
};

// Reads one integer from the console; `terminal` says whether standard input
// is a terminal (one line per fetch) or a pipe.
void checkConsoleInteger(const IntegerCase& test, bool terminal) {
  SCOPED_TRACE(visible(test.input) + (terminal ? " (terminal)" : " (pipe)"));
  FakePlatform fake;
  fake.input = test.input;
  fake.terminalInput = terminal;
  Runtime runtime(fake);
  std::int32_t target = kBefore;
  int status = exitStatusOf([&] { readInteger(runtime, runtime.consoleInput, target); });
  expectStopped(fake, status, test.error, "CON");
  if (test.error == 0) {
    EXPECT_EQ(target, test.value);
  }
}

void checkConsoleText(const TextCase& test, bool terminal) {
  SCOPED_TRACE(visible(test.input) + (terminal ? " (terminal)" : " (pipe)"));
  FakePlatform fake;
  fake.input = test.input;
  fake.terminalInput = terminal;
  Runtime runtime(fake);
  std::string target = kTextBefore;
  int status = exitStatusOf([&] { readText(runtime, runtime.consoleInput, target.data(), 10); });
  expectStopped(fake, status, test.error, "CON");
  if (test.error == 0) {
    EXPECT_EQ(visible(target), visible(test.value));
  }
}

TEST(ReadInteger, TypedLines) {
  const std::string fullWidthFive = "\x82\x54";
  const std::vector<IntegerCase> cases = {
      {"\r\n \t \r\n42\r\n", 42, 0},  // Enter alone and blank lines are passed over
      {"  42  \r\n", 42, 0},
      {"+7\r\n", 7, 0},
      {"007\r\n", 7, 0},
      {"-0\r\n", 0, 0},
      {"42 17\r\n", 42, 0},
      {"42,17\r\n", 42, 0},
      {"42/\r\n", 42, 0},
      {",5\r\n", kBefore, 0},
      {"  /5\r\n", kBefore, 0},
      {"+\r\n", 0, 0},
      {"-\r\n", 0, 0},
      {"#\r\n", 0, 0},
      {"2147483647\r\n", 2147483647, 0},
      {"-2147483648\r\n", -2147483647 - 1, 0},
      {"2147483648\r\n", 0, errors::kIntegerOverflow},
      {"-2147483649\r\n", 0, errors::kIntegerOverflow},
      {"-02147483648\r\n", 0, errors::kIntegerOverflow},  // only the exact bytes are excepted
      {"5.0\r\n", 0, errors::kInvalidInteger},
      {"1e3\r\n", 0, errors::kInvalidInteger},
      {"abc\r\n", 0, errors::kInvalidInteger},
      {"5abc\r\n", 0, errors::kInvalidInteger},
      {fullWidthFive + "\r\n", 0, errors::kInvalidInteger},
      {"16#ff\r\n", 255, 0},
      {"#10\r\n", 16, 0},
      {"2#101\r\n", 5, 0},
      {"-16#FF\r\n", -255, 0},
      {"16#FFFFFFFF\r\n", -1, 0},
      {"36#z\r\n", 35, 0},
      {"16#\r\n", 0, 0},
      {"16#100000000\r\n", 0, errors::kIntegerOverflow},
      {"10#2147483648\r\n", 0, errors::kIntegerOverflow},  // base 10 keeps the decimal limit
      {"8#9\r\n", 0, errors::kInvalidInteger},
      {"1#0\r\n", 0, errors::kInvalidRadix},
      {"37#0\r\n", 0, errors::kInvalidRadix},
      {"16#1#0\r\n", 0, errors::kSecondRadixSign},
      {"3*5\r\n", 5, 0},
      {"1* 5\r\n", 5, 0},
      {"1*\r\n5\r\n", 5, 0},  // after the count 1 the line end is passed over too
      {"3* 5\r\n", kBefore, 0},
      {"3*,\r\n", kBefore, 0},
      {"*5\r\n", 0, errors::kZeroRepeatCount},
      {"0*5\r\n", 0, errors::kZeroRepeatCount},
      {"2*3*4\r\n", 0, errors::kSecondRepeatCount},
      {"1*2*5\r\n", 5, 0},
      {"x*5\r\n", 0, errors::kInvalidInteger},
      {"-1*5\r\n", 5, 0},  // a negative count acts as a count above 1
      {"-1* 5\r\n", kBefore, 0},
      {"(5)\r\n", 0, errors::kQuotedInteger},
      {"'5'\r\n", 0, errors::kQuotedInteger},
      {"()\r\n", kBefore, 0},
      {"''\r\n", kBefore, 0},
      {"", 0, errors::kEndOfInput},
      {" \r\n\r\n", 0, errors::kEndOfInput},
      {"\x1A\r\n", 0, errors::kEndOfInput},
      {"12\x1A\r\n", 0, errors::kEndOfInput},
      {"12", 12, 0},  // the last line may lack its line end
  };
  for (bool terminal : {true, false}) {
    for (const IntegerCase& test : cases) checkConsoleInteger(test, terminal);
  }
}

TEST(ReadText, TypedLinesWidthTen) {
  // Six full-width characters of two bytes each.
  const std::string wide = "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x82\xA9";
  const std::vector<TextCase> cases = {
      {"yes\r\n", "yes       ", 0},
      {"\r\n  \r\nok\r\n", "ok        ", 0},  // Enter alone does not answer
      {"abcdefghijkl\r\n", "abcdefghij", 0},
      {"a b\r\n", "a         ", 0},
      {"'a b'\r\n", "a b       ", 0},
      {"\"a b\"\r\n", "a b       ", 0},
      {"'it''s'\r\n", "it's      ", 0},
      {"it's\r\n", "it's      ", 0},
      {"(a b)\r\n", "ab        ", 0},
      {"2*y\r\n", "y         ", 0},
      {"'abcdefghijkl'\r\n", "abcdefghij", 0},
      {"'ab\r\n cd'\r\n", "abcd      ", 0},  // a quoted text goes on over the line end
      {"*\r\n", "", errors::kZeroRepeatCount},
      {"x*y\r\n", "", errors::kInvalidInteger},
      {",\r\n", kTextBefore, 0},
      {"()\r\n", kTextBefore, 0},
      {"''\r\n", kTextBefore, 0},
      {"\"\"\r\n", kTextBefore, 0},
      // Shift-JIS: a full-width blank is no separator; bytes count, not characters.
      {"\x81\x40x\r\n", "\x81\x40x       ", 0},
      {wide.substr(0, 4) + "\r\n", wide.substr(0, 4) + "      ", 0},
      {wide + "\r\n", wide.substr(0, 10), 0},
      // The last byte kept is the first of the fifth full-width character.
      {"a" + wide.substr(0, 10) + "\r\n", "a" + wide.substr(0, 9), 0},
  };
  for (bool terminal : {true, false}) {
    for (const TextCase& test : cases) checkConsoleText(test, terminal);
  }
}

// Each statement takes one line: what follows its value is thrown away and the
// next statement begins on the next line.
TEST(ReadInteger, EachStatementTakesItsOwnLine) {
  struct Case {
    std::string input;
    std::vector<std::int32_t> afterEach;  // the target after each statement
  };
  const std::vector<Case> cases =
      {
          {"42 17\r\n5\r\n", {42, 5}},      {"42,17\r\n5\r\n", {42, 5}},
          {"\r\n  \r\n1\r\n2\r\n", {1, 2}}, {",\r\n8\r\n", {kBefore, 8}},
          {"3*\r\n7\r\n", {kBefore, 7}},  // the line end after the count takes no further line
      };
  for (bool terminal : {true, false}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(visible(test.input) + (terminal ? " (terminal)" : " (pipe)"));
      FakePlatform fake;
      fake.input = test.input;
      fake.terminalInput = terminal;
      Runtime runtime(fake);
      std::int32_t target = kBefore;
      for (std::int32_t expected : test.afterEach) {
        readInteger(runtime, runtime.consoleInput, target);
        EXPECT_EQ(target, expected);
      }
    }
  }
}

// A text value, then an integer: the rest of the line on which the text
// closes is thrown away, also when the text went on over a line end, and the
// integer is read from the line after it.
TEST(ReadText, NextStatementReadsTheNextLine) {
  struct Case {
    std::string input;
    std::string text;
    std::int32_t then;
  };
  const std::vector<Case> cases = {
      {"(a\r\nb) c\r\n6\r\n", "ab        ", 6},
      {"'a\r\n b' c\r\n6\r\n", "ab        ", 6},
      {"'a''\r\n b' c\r\n6\r\n", "a'b       ", 6},
      {"'ab'\n6\n", "ab        ", 6},  // lines ended by a line feed alone
      {"ab\n6\n", "ab        ", 6},
  };
  for (bool terminal : {true, false}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(visible(test.input) + (terminal ? " (terminal)" : " (pipe)"));
      FakePlatform fake;
      fake.input = test.input;
      fake.terminalInput = terminal;
      Runtime runtime(fake);
      std::string text = kTextBefore;
      std::int32_t number = kBefore;
      readText(runtime, runtime.consoleInput, text.data(), 10);
      readInteger(runtime, runtime.consoleInput, number);
      EXPECT_EQ(text, test.text);
      EXPECT_EQ(number, test.then);
    }
  }
}

// A terminal line holds at most 130 bytes before its CR LF; a pipe brings
// lines of any length.
TEST(ReadInteger, ConsoleLineLength) {
  struct Case {
    std::int32_t blanks;  // in front of "42"
    bool terminal;
    std::int32_t error;
  };
  const std::vector<Case> cases = {
      {128, true, 0},
      {129, true, errors::kConsoleLineTooLong},
      {129, false, 0},
      {400, false, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.blanks + 2) + " bytes" +
                 (test.terminal ? " (terminal)" : " (pipe)"));
    FakePlatform fake;
    fake.input = std::string(static_cast<std::size_t>(test.blanks), ' ') + "42\r\n";
    fake.terminalInput = test.terminal;
    Runtime runtime(fake);
    std::int32_t target = kBefore;
    int status = exitStatusOf([&] { readInteger(runtime, runtime.consoleInput, target); });
    expectStopped(fake, status, test.error, "CON");
    if (test.error == 0) {
      EXPECT_EQ(target, 42);
    }
  }
}

TEST(ReadInteger, FailedFetch) {
  FakePlatform fake;
  fake.input = "5\r\n";
  fake.readError = Failure::other;
  Runtime runtime(fake);
  std::int32_t target = kBefore;
  int status = exitStatusOf([&] { readInteger(runtime, runtime.consoleInput, target); });
  expectStopped(fake, status, errors::kReadFailed, "CON");
}

// The answers from a pipe depend only on its bytes, never on how its writer
// split them among reads: each script is read whole, a byte at a time and
// two bytes at a time, and gives the same answers and the same stop. A line
// whose last character is Ctrl+Z ends the input when the reads reach it,
// after the lines before it are answered and before anything on it is read.
TEST(ReadInteger, AnswersDoNotDependOnHowThePipeSplitsTheBytes) {
  struct Case {
    std::string input;
    std::vector<std::int32_t> answers;  // each statement's value, up to the stop
  };
  const std::string blanks130(130, ' ');
  const std::string blanks131(131, ' ');
  const std::vector<Case> cases = {
      {"0\n0\n\x1A\r\n", {0, 0}},
      {"\x1A\n", {}},
      {"4\n\x1A\n", {4}},
      {" \r\n\r\n\x1A\r\n", {}},  // lines of blanks are reached on the way
      {"abc\x1A\r\n", {}},        // the end of input, not the word
      {"5\x1A"
       "9\r\n",
       {5}},  // Ctrl+Z inside a line ends the number
      {"\x1A"
       "5\r\n",
       {0}},                   // as it does at the start
      {"1\n250\n", {1, 250}},  // the line is whole before it is read
      {"12", {12}},            // the last line may lack its line end
      {"12\x1A", {}},          // and may still end in Ctrl+Z
      // Lines longer than the 132-byte buffer go on in the next fetch, and
      // their Ctrl+Z is found when their end comes in, on either side of it.
      {blanks131 + "\x1A\r\n", {}},
      {blanks130 + "\x1A\r\n", {}},
      {"5" + blanks131 + "\x1A\r\n", {}},
      {blanks131 + "7\r\n8\r\n", {7, 8}},
      // A short line that a whole read cuts at the end of the buffer is
      // still seen whole before its first value is read.
      {"7" + std::string(126, ' ') + "\nab c\x1A\r\n", {7}},
  };
  for (const Case& test : cases) {
    for (std::optional<std::int32_t> piece :
         {std::optional<std::int32_t>(), std::optional(1), std::optional(2)}) {
      SCOPED_TRACE(visible(test.input) + " in reads of " +
                   (piece ? std::to_string(*piece) : std::string("any size")));
      FakePlatform fake;
      fake.input = test.input;
      fake.shortRead = piece;
      Runtime runtime(fake);
      std::vector<std::int32_t> answers;
      int status = exitStatusOf([&] {
        for (;;) {
          std::int32_t target = 0;
          readInteger(runtime, runtime.consoleInput, target);
          answers.push_back(target);
        }
      });
      expectStopped(fake, status, errors::kEndOfInput, "CON");
      EXPECT_EQ(answers, test.answers);
    }
  }
}

// A file channel over score.dat, as the file layer sets one up for a read.
struct ScoreFile {
  explicit ScoreFile(FakePlatform& fake, const std::string& bytes) {
    fake.files["score.dat"].bytes = bytes;
    channel->channelNumber = 200;
    std::memcpy(channel->fileName, "score.dat", 9);
    channel->nameLength = 9;
    channel->handle =
        fake.openFile("score.dat", FileAccess::readWrite, OpenMode::openExisting).handle;
    channel->input.capacity = kFileBlockSize;
    channel->input.isConsole = false;
    channel->input.channel = channel.get();
  }
  std::unique_ptr<FileChannel> channel = std::make_unique<FileChannel>();
};

// Values longer than the 260-byte text store: an integer still gets its true
// value or error; a text is cut. Read from a file and from a piped console.
TEST(ReadInteger, FromFile) {
  const std::string zeros(300, '0');
  const std::vector<IntegerCase> cases = {
      {"", 0, errors::kEndOfInput},
      {"  \r\n\r\n  ", 0, errors::kEndOfInput},
      {"0", 0, 0},
      {"  12 34\r\n", 12, 0},
      {",5\r\n", kBefore, 0},
      {"         123\r\n", 123, 0},
      {std::string(1020, ' ') + "12345\r\n", 12345, 0},  // the value spans two fetches
      {zeros + "42\r\n", 42, 0},
      {"-" + zeros + "2147483648\r\n", 0, errors::kIntegerOverflow},  // not the exact bytes
      {"16#" + zeros + "ff\r\n", 255, 0},
      {"1" + zeros + "\r\n", 0, errors::kIntegerOverflow},
      {zeros + "x\r\n", 0, errors::kInvalidInteger},
      {"(" + zeros + ")\r\n", 0, errors::kQuotedInteger},
      // Past the store, a value that can no longer be an integer stops at
      // once: a device of endless zero bytes never brings a line end. Here
      // the second count after it is never reached.
      {"2*" + std::string(300, '\0') + "*5\r\n", 0, errors::kInvalidInteger},
      {"'" + zeros + "''", 0, errors::kQuotedInteger},
  };
  for (const IntegerCase& test : cases) {
    SCOPED_TRACE(visible(test.input.substr(0, 40)));
    // Read whole, and a byte at a time: the file's reads are put together
    // into lines again.
    for (std::optional<std::int32_t> piece : {std::optional<std::int32_t>(), std::optional(1)}) {
      SCOPED_TRACE(piece ? "a byte per read" : "whole reads");
      FakePlatform fake;
      ScoreFile file(fake, test.input);
      fake.shortRead = piece;
      Runtime runtime(fake);
      std::int32_t target = kBefore;
      int status = exitStatusOf([&] { readInteger(runtime, file.channel->input, target); });
      expectStopped(fake, status, test.error, "score.dat");
      if (test.error == 0) {
        EXPECT_EQ(target, test.value);
      }
    }
    if (test.input.size() > 130) checkConsoleInteger(test, false);
  }
}

TEST(ReadInteger, FileReadFails) {
  FakePlatform fake;
  ScoreFile file(fake, "5\r\n");
  fake.readError = Failure::other;
  Runtime runtime(fake);
  std::int32_t target = kBefore;
  int status = exitStatusOf([&] { readInteger(runtime, file.channel->input, target); });
  expectStopped(fake, status, errors::kReadFailed, "score.dat");
}

TEST(ReadText, LongValuesAreCut) {
  const std::string letters(300, 'a');
  for (const std::string& input : {letters, "(" + letters + ")", "'" + letters + "'"}) {
    checkConsoleText({input + "\r\n", "aaaaaaaaaa", 0}, false);
  }
}

// At an interactive console a read ends the prompt's open line before it
// waits, and the player's Enter ends the line after it, also when the line
// ends in Ctrl+Z and so ends the input. A read that brought nothing took no
// line: the exit steps still end the console line. With a standard stream
// redirected the read leaves the console line to the next record or to the
// exit steps. The output is everything the run wrote, the stops' included.
TEST(ReadInteger, OwedLineEnd) {
  struct Case {
    std::string input;
    bool sharedConsole;
    bool lineOpen;
    std::int32_t error;  // 0 when the statement reads its value
    std::string output;
    bool lineOpenAfter;  // when the statement reads its value
  };
  const std::vector<Case> cases = {
      {"5\r\n", true, true, 0, "\r\n", false},
      {"5\r\n", true, false, 0, "", false},
      {"5\r\n", false, true, 0, "", true},
      {"5\x1A\r\n", true, true, errors::kEndOfInput, "\r\n", false},
      {"\x1A\r\n", true, true, errors::kEndOfInput, "\r\n", false},
      {"5\x1A\n", true, false, errors::kEndOfInput, "", false},
      {"5\x1A\r\n", false, true, errors::kEndOfInput, "\r\n", true},
      {"", true, true, errors::kEndOfInput, "\r\n\r\n", true},
      {"", true, false, errors::kEndOfInput, "", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(visible(test.input) + (test.sharedConsole ? ", shared" : ", redirected") +
                 (test.lineOpen ? ", line open" : ""));
    FakePlatform fake;
    fake.input = test.input;
    fake.terminalInput = test.sharedConsole;
    Runtime runtime(fake);
    runtime.console.sharedConsole = test.sharedConsole;
    runtime.console.lineOpen = test.lineOpen;
    std::int32_t target = kBefore;
    int status = exitStatusOf([&] { readInteger(runtime, runtime.consoleInput, target); });
    expectStopped(fake, status, test.error, "CON");
    EXPECT_EQ(visible(fake.output), visible(test.output));
    if (test.error == 0) {
      EXPECT_EQ(target, 5);
      EXPECT_EQ(runtime.console.lineOpen, test.lineOpenAfter);
    }
  }
}

}  // namespace
}  // namespace pakupaku
