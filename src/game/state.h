// The one record of game state, owned by the main routine for the whole run.
// Nothing in it is reset after start-up: clearing the game and playing on
// keeps every value.
#pragma once

#include <cstdint>

namespace pakupaku {

inline constexpr int kPasswordLength = 10;
inline constexpr int kKeyBufferLength = 10;

struct GameState {
  // The four populations, bottom of the food chain first.
  std::int32_t plants = 200;
  std::int32_t animalA = 80;
  std::int32_t animalB = 30;
  std::int32_t animalC = 10;

  std::int32_t turn = 1;     // turn 1 is week 1 of month 1 of year 1
  std::int32_t cleared = 0;  // 1 once animal C has passed 200
  std::int32_t highScore = 0;
  std::int32_t choice = 0;  // last menu number read
  std::int32_t amount = 0;  // last amount read
  std::int32_t answer = 0;  // last answer at the continue prompt

  // Animal C's monthly decline; the single-precision copy is the one computed with.
  std::int32_t declineStep = 0;
  float declineStepReal = 0.0f;

  // The calendar shown in the status box; 0 until the first advance.
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t week = 0;

  std::int32_t score = 0;       // work value, consumed by the password builder
  std::int32_t finalScore = 0;  // the score shown and compared with the best

  // The score password and the pieces it is built from.
  char digitTable[10] = {};
  char letterTable[10] = {};
  char leadChar1 = 0;
  char leadChar2 = 0;
  std::int32_t scoreDigit[7] = {};  // [1] is the units digit; [0] is unused
  char digitChar[7] = {};           // [0] is unused
  char password[kPasswordLength] = {};

  char keyBuffer[kKeyBufferLength] = {};  // the text typed at "Hit any key"
};

}  // namespace pakupaku
