/*
 * Checks that both directions agree on the same cases, and that fromBase64 refuses text cut short,
 * unpadded, with blanks, of another alphabet, padded mid-text or with nonzero leftover bits.
 */
#include "ranking/base64.h"

#include <gtest/gtest.h>

namespace pakupaku::ranking {
namespace {

TEST(Base64, ReadsPaddedTextOfTheStandardAlphabet) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"", ""},        {"Zg==", "f"},        {"Zm8=", "fo"},
      {"Zm9v", "foo"}, {"Zm9vYg==", "foob"}, {"AP8+/w==", std::string("\x00\xff\x3e\xff", 4)},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(fromBase64(item.text), item.bytes) << item.text;
    EXPECT_EQ(toBase64(item.bytes), item.text);
  }
}

TEST(Base64, RefusesWhatIsNotPaddedBase64) {
  for (const char* text : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm 9v", "Zm9-", "Zm9_",
                           "Zg==Zg==", "Zh==", "Zm9=", "=Zm9"}) {
    EXPECT_FALSE(fromBase64(text)) << text;
  }
}

}  // namespace
}  // namespace pakupaku::ranking
