#include "ranking/names.h"

#include <gtest/gtest.h>

namespace pakupaku::ranking {
namespace {

TEST(Names, TakesNamesThatShowSomethingAndKeepsThemInNfc) {
  const struct {
    std::string typed;
    std::string kept;
  } cases[] = {
      {"a", "a"},
      {"はこにわ", "はこにわ"},
      {"0123456789abcdef", "0123456789abcdef"},
      {"ｱｲｳｴｵｱｲｳｴｵｱｲｳｴｵｱ", "ｱｲｳｴｵｱｲｳｴｵｱｲｳｴｵｱ"},
      {"<script>'\";--", "<script>'\";--"},
      {"'); DROP TABLE--", "'); DROP TABLE--"},
      {"😀", "😀"},
      // Sixteen characters of three bytes each.
      {"おおおおおおおおおおおおおおおお", "おおおおおおおおおおおおおおおお"},
      // Spaces between words, and around them.
      {"Taro Yamada", "Taro Yamada"},
      {"山田　太郎", "山田　太郎"},
      {" a ", " a "},
      // "e" and a combining acute accent are kept as U+00E9; a Hangul
      // syllable typed as its three jamo, as one syllable.
      {"e\u0301", "\u00e9"},
      {"Rene\u0301e", "Ren\u00e9e"},
      {"\u1112\u1161\u11ab", "\ud55c"},
      // Seventeen code points typed, sixteen kept.
      {"abcdefghijklmnoe\u0301", "abcdefghijklmno\u00e9"},
      // A mark with no letter before it shows on its own.
      {"\u0301a", "\u0301a"},
      // Joiners and variation selectors where they join or vary what shows:
      // an emoji family, a red heart, a Persian word with a non-joiner.
      {"👨\u200d👩\u200d👧", "👨\u200d👩\u200d👧"},
      {"\u2764\ufe0f", "\u2764\ufe0f"},
      {"\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645",
       "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645"},
      {"👩🏽\u200d🚀", "👩🏽\u200d🚀"},
  };
  for (const auto& item : cases) {
    const CheckedName checked = checkName(item.typed);
    EXPECT_EQ(checked.name, item.kept) << item.typed << ": " << checked.fault;
  }
}

TEST(Names, RefusesEachFaultWithItsWords) {
  const std::string control = "the name holds a control character";
  const std::string reorders = "the name holds a character that reorders the text around it";
  const std::string nothing = "the name shows nothing: it needs at least one visible character";
  auto hidden = [](const char* point) {
    return std::string("the name holds a character that shows nothing (") + point + ")";
  };
  const struct {
    std::string name;
    std::string words;
  } cases[] = {
      {"", "the name is empty"},
      {"0123456789abcdefg", "the name is longer than 16 characters"},
      {"おおおおおおおおおおおおおおおおお", "the name is longer than 16 characters"},
      // Long enough that no composition brings it down to 16 characters.
      {std::string(300, 'a'), "the name is longer than 16 characters"},
      {"\x82\xa8", "the name is not UTF-8 text"},          // Shift-JIS お
      {"\xc0\xaf", "the name is not UTF-8 text"},          // an overlong "/"
      {"\xed\xa0\x80", "the name is not UTF-8 text"},      // a surrogate
      {"\xf4\x90\x80\x80", "the name is not UTF-8 text"},  // above U+10FFFF
      {"ab\xe3\x81", "the name is not UTF-8 text"},        // cut short
      {"a\tb", control},
      {std::string("a\0b", 3), control},
      {"a\x7f", control},
      {"a\xc2\x85", control},  // U+0085
      {"a\u2028b", control},   // the line separator
      {"a\u2029b", control},   // the paragraph separator
      // The bidirectional embeddings, overrides and isolates, and marks.
      {"a\u202e"
       "b",
       reorders},
      {"\u202a", reorders},
      {"\u2066x", reorders},
      {"x\u2069", reorders},
      {"a\u200e", reorders},
      {"\u200fa", reorders},
      {"a\u061c", reorders},
      // Characters that show nothing, alone or beside visible ones.
      {"\u200b", hidden("U+200B")},
      {"a\u200bb", hidden("U+200B")},
      {"\u3164", hidden("U+3164")},        // the Hangul filler
      {"a\u115f", hidden("U+115F")},       // the Hangul choseong filler
      {"\u2800", hidden("U+2800")},        // the blank braille pattern
      {"\ufeffa", hidden("U+FEFF")},       // the byte order mark
      {"a\u00ad", hidden("U+00AD")},       // the soft hyphen
      {"a\u00a0b", hidden("U+00A0")},      // the no-break space
      {"a\u2003b", hidden("U+2003")},      // the em space
      {"a\u2060", hidden("U+2060")},       // the word joiner
      {"a\u034f", hidden("U+034F")},       // the combining grapheme joiner
      {"a\ufffe", hidden("U+FFFE")},       // a noncharacter
      {"a\U000E0041", hidden("U+E0041")},  // a tag character
      // Joiners and selectors that join or vary nothing visible.
      {"\u200da", hidden("U+200D")},
      {"a\u200d", hidden("U+200D")},
      {"a\u200c\u200cb", hidden("U+200C")},
      {"\ufe0fa", hidden("U+FE0F")},
      {"a \ufe0f", hidden("U+FE0F")},
      // Nothing visible at all.
      {" ", nothing},
      {"   ", nothing},
      {"\u3000\u3000", nothing},
      {"\u0301", nothing},
  };
  for (const auto& item : cases) {
    const CheckedName checked = checkName(item.name);
    EXPECT_EQ(checked.name, std::nullopt) << item.name;
    EXPECT_EQ(checked.fault, item.words) << item.name;
  }
}

TEST(Names, ANameIsLookedUpInTheFormItIsKeptIn) {
  EXPECT_EQ(keptFormOf("Rene\u0301e"), "Ren\u00e9e");
  EXPECT_EQ(keptFormOf("はこにわ"), "はこにわ");
  EXPECT_EQ(keptFormOf(""), "");
  EXPECT_EQ(keptFormOf("\x82\xa8"), "\x82\xa8");
}

}  // namespace
}  // namespace pakupaku::ranking
