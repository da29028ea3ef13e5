// The score password: two letters picked by the score's remainders by 10 and
// by 7, then six decimal digits of the score in a shuffled order, each shown
// as its character from the digit table.
#include "game/password.h"

#include <cstdint>

namespace pakupaku {
namespace {

constexpr char kDigitTable[] = "8024613579";
constexpr char kLetterTable[] = "PLMKOJNIHB";
constexpr int kTableLength = 10;
constexpr int kDigitCount = 6;

// Which digit (1 = units) goes to each of the six digit places of the password.
constexpr int kDigitOrder[kDigitCount] = {5, 1, 3, 6, 4, 2};

}  // namespace

void fillPasswordTables(GameState& state) {
  for (int k = 0; k < kTableLength; ++k) {
    state.digitTable[k] = kDigitTable[k];
    state.letterTable[k] = kLetterTable[k];
  }
}

// Remainders keep the sign of the score. A negative remainder or digit matches
// no table position, so its character keeps the value of the previous build.
void buildPassword(GameState& state) {
  const std::int32_t byTen = state.score % 10;
  const std::int32_t bySeven = state.score % 7;
  for (int k = 0; k < kTableLength; ++k) {
    if (k == byTen) {
      state.leadChar1 = state.letterTable[k];
    }
    if (k == bySeven) {
      state.leadChar2 = state.letterTable[k];
    }
  }

  for (int i = 1; i <= kDigitCount; ++i) {
    state.scoreDigit[i] = state.score % 10;
    state.score /= 10;
  }

  for (int j = 1; j <= kDigitCount; ++j) {
    for (int k = 0; k < kTableLength; ++k) {
      if (state.scoreDigit[j] == k) {
        state.digitChar[j] = state.digitTable[k];
      }
    }
  }

  state.password[0] = state.leadChar1;
  state.password[1] = state.leadChar2;
  for (int place = 0; place < kDigitCount; ++place) {
    state.password[2 + place] = state.digitChar[kDigitOrder[place]];
  }
  state.password[8] = ' ';
  state.password[9] = ' ';
}

}  // namespace pakupaku
