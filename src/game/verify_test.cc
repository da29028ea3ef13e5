/*
 * Tests the score check and the page check against passwords worked by hand, against inputs that
 * must be refused, and against pages built by a test helper. Typed checks go straight through
 * checkScore and compare the status or the whole line. Page checks put bytes into the one file of
 * a fake platform, run checkPage on its name, and then confirm that the file set and its bytes are
 * unchanged. A separate test reads only the date line through fieldsOfPage, including pages that
 * hold no whole date.
 */
#include "game/verify.h"

#include <gtest/gtest.h>

#include <string>

#include "expected_page.h"
#include "game/texts.h"
#include "platform/fake_platform.h"

namespace pakupaku {
namespace {

// Passwords worked by hand from the digit table "8024613579" and the letter
// table "PLMKOJNIHB": the letters for the remainders by 10 and by 7, then the
// characters of the digits 5, 1, 3, 6, 4 and 2 (1 = units).
//   13:            3 K, 6 N; digits 3 1 0 0 0 0      -> KN848880
//   12:            2 M, 5 J; digits 2 1 0 0 0 0      -> MJ828880
//   0:                                               -> PP888888
//   1000:          0 P, 6 N; digits 0 0 0 1 0 0      -> PN888808
//   1,000,013:     3 K, 0 P; low digits as 13        -> KP848880
//   1,000,123:     3 K, 5 J; low digits 3 2 1 0 0 0  -> KJ840882
//   123:           3 K, 4 O                          -> KO840882
//   2,147,483,647: 7 I, 1 L; low digits 7 4 6 3 8 4  -> IL753646
TEST(CheckScore, TellsWhetherThePasswordBelongsToTheScore) {
  struct Case {
    const char* score;
    const char* password;
    CheckStatus status;
  };
  // Each case pairs a typed score and password with the status the check must give. The lower-case
  // and trailing-blank cases rest on passwordFromText, and "0013" rests on scoreFromText accepting
  // leading zeros.
  const Case cases[] = {
      {"13", "KN848880", CheckStatus::match},
      {"13", "KN848880  ", CheckStatus::match},  // with the game's two blanks
      {"13", "kn848880", CheckStatus::match},    // letters in either case
      {"0013", "KN848880", CheckStatus::match},
      {"13", "KN848881", CheckStatus::noMatch},  // one character changed
      {"13", "NK848880", CheckStatus::noMatch},  // the letters swapped
      {"13", "MJ828880", CheckStatus::noMatch},  // the password of 12
      {"12", "MJ828880", CheckStatus::match},
      {"0", "PP888888", CheckStatus::match},
      {"1000", "PN888808", CheckStatus::match},
      {"1000013", "KP848880", CheckStatus::match},
      {"1000013", "KN848880", CheckStatus::noMatch},  // 13's: the remainder by 7 differs
      {"1000123", "KJ840882", CheckStatus::match},
      {"123", "KJ840882", CheckStatus::noMatch},  // 1,000,123's: only the 7 tells them apart
      {"2147483647", "IL753646", CheckStatus::match},
  };
  // SCOPED_TRACE tags any failure with the case's score and password, so a failing row can be told
  // from the others in the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.score) + " " + c.password);
    EXPECT_EQ(checkScore(c.score, c.password).status, c.status);
  }
}

TEST(CheckScore, SaysWhatWasCheckedAndWhatAScoreAboveSixDigitsLeavesOut) {
  EXPECT_EQ(checkScore("13", "kn848880  ").line, "score 13, password KN848880: match");
  EXPECT_EQ(checkScore("13", "KN848881").line, "score 13, password KN848881: no match");
  EXPECT_EQ(checkScore("1000013", "KP848880").line,
            "score 1000013, password KP848880: match (the password holds only the score's "
            "remainders by 10 and by 7 and its six low digits; the digits above them are not "
            "checked)");
  // At the top of the covered range only the absence of the parenthesised note is checked; the
  // status this password gets is not asserted.
  EXPECT_EQ(checkScore("999999", "BL999999").line.find('('), std::string::npos);
}

TEST(CheckScore, RefusesWhatIsNotAScoreOrAPassword) {
  struct Case {
    const char* score;
    const char* password;
    const char* line;
  };
  // Each expected line is the case's quoted start plus the tail for its kind, chosen by whether
  // the start begins with "the score".
  const std::string badScore = "\" is not a whole number from 0 to 2147483647";
  const std::string badPassword = "\" is not eight characters";
  // The score rows show that a typed score must be digits alone, with no sign, blank, comma or
  // fraction, and no larger than the int32 maximum. The password rows show that only eight
  // characters, or eight plus two blanks, pass.
  const Case cases[] = {
      {"-1", "KN848880", "the score \"-1"},
      {"2147483648", "KN848880", "the score \"2147483648"},
      {"99999999999999999999", "KN848880", "the score \"99999999999999999999"},
      {"", "KN848880", "the score \""},
      {"1,000", "KN848880", "the score \"1,000"},
      {" 13", "KN848880", "the score \" 13"},
      {"+13", "KN848880", "the score \"+13"},
      {"13.0", "KN848880", "the score \"13.0"},
      {"13", "KN84888", "the password \"KN84888"},
      {"13", "KN8488800", "the password \"KN8488800"},
      {"13", "KN848880 ", "the password \"KN848880 "},  // one blank is not the game's two
      {"13", "KN84888  ", "the password \"KN84888  "},
      {"13", "", "the password \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.score) + " " + c.password);
    const CheckResult result = checkScore(c.score, c.password);
    EXPECT_EQ(result.status, CheckStatus::usageError);
    const bool aboutScore = std::string(c.line).starts_with("the score");
    EXPECT_EQ(result.line, c.line + (aboutScore ? badScore : badPassword));
  }
}

// One line of a page: a blank, the text and CR LF.
std::string pageLine(std::string_view text) {
  // The leading blank and the CR LF give the line the shape of the page's own lines, so
  // afterMarker meets the CR it has to strip.
  std::string line(" ");
  line.append(text).append("\r\n");
  return line;
}

// A page for a best made in year 1, month 5, week 3.
std::string page(std::string_view best, std::string_view password, bool final) {
  // support::expectedPage builds the page's bytes from the best-score field, the password field
  // and the date 1, 5, 3; `final` picks the congratulating ending over the clearing one.
  return support::expectedPage(
      support::ExpectedPage{std::string(best), std::string(password), 1, 5, 3,
                            final ? support::PageEnd::congratulating : support::PageEnd::clearing});
}

class CheckPage : public ::testing::Test {
 protected:
  // Each call replaces the bytes of the fixture's one file and checks it by name, so the cases in
  // a loop reuse the same platform.
  CheckResult check(const std::string& bytes) {
    platform.files["friend.htm"].bytes = bytes;
    return checkPage(platform, "friend.htm");
  }
  FakePlatform platform;
};

TEST_F(CheckPage, ChecksTheScoreAndPasswordThePageStates) {
  struct Case {
    const char* what;
    std::string bytes;
    CheckStatus status;
    std::string line;
  };
  // The score and password are given as a page's fields hold them: the score right-aligned in
  // eleven columns and the password followed by two blanks. Eleven nines exceed the int32 maximum
  // and are refused as a number. An empty file has no lines, so no line holds the score label. Two
  // pages in one file give two score lines. The oversized file is refused before its fields are
  // read.
  const Case cases[] = {
      {"a clearing page", page("         13", "KN848880  ", false), CheckStatus::match,
       "friend.htm: score 13, password KN848880: match"},
      {"a final page with its congratulation", page("       1000", "PN888808  ", true),
       CheckStatus::match, "friend.htm: score 1000, password PN888808: match"},
      {"a page edited to another score", page("         14", "KN848880  ", false),
       CheckStatus::noMatch, "friend.htm: score 14, password KN848880: no match"},
      {"a score that fills its field", page("99999999999", "KN848880  ", false),
       CheckStatus::usageError,
       "friend.htm: not a high-score page: its best score is not a whole number from 0 to "
       "2147483647"},
      {"a negative score", page("         -5", "KN848880  ", false), CheckStatus::usageError,
       "friend.htm: not a high-score page: its best score is not a whole number from 0 to "
       "2147483647"},
      {"a short password", page("         13", "KN84888  ", false), CheckStatus::usageError,
       "friend.htm: not a high-score page: its password is not eight characters"},
      {"the high-score file", "         13\r\n", CheckStatus::usageError,
       "friend.htm: not a high-score page: it has no line with the best score"},
      {"an empty file", "", CheckStatus::usageError,
       "friend.htm: not a high-score page: it has no line with the best score"},
      {"a page without its password line",
       pageLine(std::string(texts::kPageScoreLabel) + "         13"), CheckStatus::usageError,
       "friend.htm: not a high-score page: it has no line with the password"},
      {"two pages in one file",
       page("         13", "KN848880  ", false) + page("         12", "MJ828880  ", false),
       CheckStatus::usageError,
       "friend.htm: not a high-score page: it has more than one line with a best score"},
      // The label's first byte would be the second byte of the character
      // that begins with 0x81: no label there.
      {"the label's bytes inside other characters",
       pageLine(std::string("\x81").append(texts::kPageScoreLabel.substr(26)).append("         13")) +
           pageLine(std::string(texts::kPagePasswordLabel) + "KN848880  "),
       CheckStatus::usageError,
       "friend.htm: not a high-score page: it has no line with the best score"},
      {"a file larger than any page", page("         13", "KN848880  ", false) +
                                          std::string(kLargestPage, ' '),
       CheckStatus::usageError,
       "friend.htm: not a high-score page: it is larger than any high-score page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CheckResult result = check(c.bytes);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.line, c.line);
    // Nothing is written: the file keeps its bytes and is closed, and no other appears.
    EXPECT_EQ(platform.files.size(), 1u);
    EXPECT_EQ(platform.files["friend.htm"].bytes, c.bytes);
    EXPECT_EQ(platform.openCount(), 0);
  }
}

// The date line: "　　", the year in 4 columns, "年目", the month in 2, "月",
// the week in 2, "週目".
std::string dateLine(std::string_view year, std::string_view month, std::string_view week) {
  // The year, month and week are passed already padded, so each case chooses its own blanks and
  // fieldsOfPage has to trim them.
  return pageLine(std::string(texts::kPageDateIndent) + std::string(year) +
                  std::string(texts::kYearSuffix) + std::string(month) +
                  std::string(texts::kMonthSuffix) + std::string(week) +
                  std::string(texts::kWeekSuffix));
}

TEST(FieldsOfPage, ReadsTheDateThePageStates) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* year;
    const char* month;
    const char* week;
  };
  // "fields filled" has no blanks to trim. "a date line cut short" keeps only the first bytes of a
  // padded line, so at least one suffix is missing and all three fields stay empty, as with no
  // date line.
  const Case cases[] = {
      {"a clearing page", page("         13", "KN848880  ", false), "1", "5", "3"},
      {"a final page", page("       1000", "PN888808  ", true), "1", "5", "3"},
      {"fields filled", dateLine("2683", "12", "10"), "2683", "12", "10"},
      {"no date line", pageLine(std::string(texts::kPageScoreLabel) + "         13"), "", "", ""},
      {"a date line cut short", dateLine("   1", " 5", " 3").substr(0, 15), "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PageFields fields = fieldsOfPage(c.bytes);
    EXPECT_EQ(fields.year, c.year);
    EXPECT_EQ(fields.month, c.month);
    EXPECT_EQ(fields.week, c.week);
  }
}

TEST_F(CheckPage, SaysWhyAFileCannotBeRead) {
  // The missing name, the write-only file and the directory each make the read fail for its own
  // reason, which is shown after the name.
  platform.files["locked.htm"].bytes = page("         13", "KN848880  ", false);
  platform.files["locked.htm"].writeOnly = true;
  platform.files["folder"].directory = true;
  EXPECT_EQ(checkPage(platform, "missing.htm").line, "missing.htm: cannot be read: no such file");
  EXPECT_EQ(checkPage(platform, "locked.htm").line,
            "locked.htm: cannot be read: permission denied");
  EXPECT_EQ(checkPage(platform, "folder").line, "folder: cannot be read: not an ordinary file");
  // A file that cannot be read is a usage error, not a mismatch.
  EXPECT_EQ(checkPage(platform, "missing.htm").status, CheckStatus::usageError);
  // Failed reads leave no file open either.
  EXPECT_EQ(platform.openCount(), 0);
}

}  // namespace
}  // namespace pakupaku
