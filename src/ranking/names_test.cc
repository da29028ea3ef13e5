#include "ranking/names.h"

#include <gtest/gtest.h>

namespace pakupaku::ranking {
namespace {

TEST(Names, TakesOneToSixteenCharactersOfPlainText) {
  for (const char* name : {"a", "はこにわ", "0123456789abcdef", "ｱｲｳｴｵｱｲｳｴｵｱｲｳｴｵｱ",
                           "<script>'\";--", "'); DROP TABLE--", "😀"}) {
    EXPECT_EQ(nameFault(name), std::nullopt) << name;
  }
  // Sixteen characters of three bytes each.
  EXPECT_EQ(nameFault("おおおおおおおおおおおおおおおお"), std::nullopt);
}

TEST(Names, RefusesEachFaultWithItsWords) {
  const struct {
    std::string name;
    const char* words;
  } cases[] = {
      {"", "the name is empty"},
      {"0123456789abcdefg", "the name is longer than 16 characters"},
      {"おおおおおおおおおおおおおおおおお", "the name is longer than 16 characters"},
      {"\x82\xa8", "the name is not UTF-8 text"},          // Shift-JIS お
      {"\xc0\xaf", "the name is not UTF-8 text"},          // an overlong "/"
      {"\xed\xa0\x80", "the name is not UTF-8 text"},      // a surrogate
      {"\xf4\x90\x80\x80", "the name is not UTF-8 text"},  // above U+10FFFF
      {"ab\xe3\x81", "the name is not UTF-8 text"},        // cut short
      {"a\tb", "the name holds a control character"},
      {std::string("a\0b", 3), "the name holds a control character"},
      {"a\x7f", "the name holds a control character"},
      {"a\xc2\x85", "the name holds a control character"},  // U+0085
      {"a\xe2\x80\xae"
       "b",
       "the name holds a character that reorders the text around it"},
      {"\xe2\x80\xaa", "the name holds a character that reorders the text around it"},
      {"\xe2\x81\xa6x", "the name holds a character that reorders the text around it"},
      {"x\xe2\x81\xa9", "the name holds a character that reorders the text around it"},
  };
  for (const auto& item : cases) EXPECT_EQ(nameFault(item.name), item.words) << item.name;
}

}  // namespace
}  // namespace pakupaku::ranking
