#include "game/password.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pakupaku {
namespace {

// Digit table "8024613579", letter table "PLMKOJNIHB". The password is the
// letters for the remainders by 10 and by 7, then the characters of the
// digits 5, 1, 3, 6, 4 and 2 (1 = units), then two blanks.
struct PasswordCase {
  const char* name;
  std::vector<std::int32_t> scores;  // built in turn; the last one is checked
  std::string password;
  std::int32_t remaining;  // the last score divided by 1,000,000
};

TEST(BuildPassword, FromScores) {
  const PasswordCase cases[] = {
      {"zero", {0}, "PP888888  ", 0},
      {"123: remainders 3 and 4, digits 3 2 1 0 0 0", {123}, "KO840882  ", 0},
      {"1,000,123: as 123 but remainder by 7 is 5", {1000123}, "KJ840882  ", 1},
      {"987654: remainders 4 and 3, digits 4 5 6 7 8 9", {987654}, "OK763951  ", 0},
      // Negative remainders and digits match no table position; only the
      // zero high digits of -123 are assigned again.
      {"-123 after 987654 keeps letters and low digits", {987654, -123}, "OK863881  ", 0},
      {"-123456 after 987654 keeps everything", {987654, -123456}, "OK763951  ", 0},
  };
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameState state;
    fillPasswordTables(state);
    for (std::int32_t score : c.scores) {
      state.score = score;
      buildPassword(state);
    }
    EXPECT_EQ(std::string(state.password, kPasswordLength), c.password);
    EXPECT_EQ(state.score, c.remaining);
  }
}

}  // namespace
}  // namespace pakupaku
