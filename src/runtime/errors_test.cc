/*
 * Pins the error table and the failure mapping to literal numbers and messages, so a renumbered
 * constant or a reworded message fails here before it reaches a report. The first test walks the
 * table in step with its own list and checks the count, order, kind and message of each entry,
 * plus the errorMessage lookup. The second runs pairs of statement kind and cause through
 * errorNumberFor.
 */
#include "runtime/errors.h"

#include <gtest/gtest.h>

#include <set>

namespace pakupaku {
namespace {

// Every error the program can raise, with its kind and its message as the
// player reads it; a changed word here is a changed report.
TEST(Errors, EveryNumberHasItsKindAndItsMessage) {
  // Numbers are written as literals, not errors:: constants, so a change to a constant's value is
  // caught.
  struct Expected {
    std::int32_t number;
    StatementKind kind;
    const char* message;
  };
  const Expected expected[] = {
      {6100, StatementKind::read, "integer value out of range"},
      {6101, StatementKind::read, "character not allowed in an integer value"},
      {6302, StatementKind::read, "more than one radix sign in an integer value"},
      {6303, StatementKind::read, "radix outside 2 to 36"},
      {6407, StatementKind::read, "input line longer than the console buffer"},
      {6412, StatementKind::open, "file name or open argument not valid"},
      {6413, StatementKind::open, "file already open on another channel"},
      {6414, StatementKind::open, "access to the file denied"},
      {6415, StatementKind::open, "file already exists"},
      {6416, StatementKind::open, "file or path not found"},
      {6417, StatementKind::open, "too many files open"},
      {6418, StatementKind::open, "no free channel"},
      {6421, StatementKind::write, "write refused: access denied"},
      {6422, StatementKind::write, "no space left on the device"},
      {6500, StatementKind::read, "input could not be read"},
      {6501, StatementKind::read, "end of input"},
      {6502, StatementKind::read, "repeat count of zero"},
      {6503, StatementKind::read, "more than one repeat count for a value"},
      {6504, StatementKind::read, "quoted or parenthesised value where an integer was expected"},
      {6700, StatementKind::none, "no memory for a new channel"},
  };
  const std::span<const ErrorInfo> table = errorTable();
  // Equal sizes guard the indexed loop below: a missing or extra table entry stops the test here
  // instead of reading past either array.
  ASSERT_EQ(std::size(expected), table.size());
  for (std::size_t k = 0; k < std::size(expected); ++k) {
    EXPECT_EQ(table[k].number, expected[k].number);
    // The streamed number names the failing entry, since the loop adds no trace of its own.
    EXPECT_EQ(table[k].kind, expected[k].kind) << expected[k].number;
    EXPECT_EQ(table[k].message, expected[k].message) << expected[k].number;
    // A duplicated number would make errorMessage return the earlier entry's message, which can
    // fail this check for the later one.
    EXPECT_EQ(errorMessage(expected[k].number), expected[k].message);
  }
}

TEST(Errors, AFailureCauseBecomesTheNumberOfItsStatement) {
  struct Case {
    StatementKind kind;
    Failure cause;
    std::int32_t number;
  };
  // The three open causes invalid, deviceFull and other all reach the open's fallback of 6412.
  // Write and close share the split between 6422 for deviceFull and 6421 otherwise.
  const Case cases[] = {
      {StatementKind::open, Failure::exists, 6415},
      {StatementKind::open, Failure::notFound, 6416},
      {StatementKind::open, Failure::accessDenied, 6414},
      {StatementKind::open, Failure::tooManyFiles, 6417},
      {StatementKind::open, Failure::invalid, 6412},
      {StatementKind::open, Failure::deviceFull, 6412},
      {StatementKind::open, Failure::other, 6412},
      {StatementKind::read, Failure::other, 6500},
      {StatementKind::write, Failure::deviceFull, 6422},
      {StatementKind::write, Failure::accessDenied, 6421},
      {StatementKind::write, Failure::other, 6421},
      {StatementKind::close, Failure::deviceFull, 6422},
      {StatementKind::close, Failure::accessDenied, 6421},
  };
  for (const Case& c : cases) {
    // Both enums are cast to int so a failing pair prints as two numbers.
    EXPECT_EQ(errorNumberFor(c.kind, c.cause), c.number)
        << static_cast<int>(c.kind) << " " << static_cast<int>(c.cause);
  }
}

}  // namespace
}  // namespace pakupaku
