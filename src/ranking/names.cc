// The name check, on libunistring: its UTF-8 check (no overlong form, no
// surrogate, nothing above U+10FFFF), its NFC, and its tables of Unicode's
// properties and general categories, so no character table is written here.
#include "ranking/names.h"

#include <unictype.h>
#include <uninorm.h>
#include <unistr.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace pakupaku::ranking {
namespace {

// U+2800 BRAILLE PATTERN BLANK is a symbol with no dots: it shows as a blank
// cell, yet no property marks it as a space or as ignorable.
constexpr ucs4_t kBrailleBlank = 0x2800;

// The two spaces a keyboard types between words: kept, between other
// characters, but they do not make a name show something.
constexpr ucs4_t kSpace = 0x20;
constexpr ucs4_t kIdeographicSpace = 0x3000;

// A longer typed name cannot come down to 16 characters in NFC: a composed
// character stands for at most four code points of four bytes.
constexpr std::size_t kLongestTyped = kLongestName * 4 * 4;

// What a character does to the name it stands in.
enum class Role {
  visible,     // a letter, digit, punctuation or symbol
  mark,        // a combining mark, shown on the character before it
  gap,         // U+0020 or U+3000
  joiner,      // ZERO WIDTH JOINER or NON-JOINER, between two characters
  selector,    // a variation selector, after the character it varies
  control,     // a control character, or a line or paragraph separator
  reordering,  // a bidirectional mark, embedding, override or isolate
  invisible,   // any other space, a format or ignorable character, a filler
};

Role roleOf(ucs4_t character) {
  if (uc_is_general_category(character, UC_CATEGORY_Cc) ||
      uc_is_general_category(character, UC_CATEGORY_Zl) ||
      uc_is_general_category(character, UC_CATEGORY_Zp)) {
    return Role::control;
  }
  if (uc_is_property_bidi_control(character)) return Role::reordering;
  if (character == kSpace || character == kIdeographicSpace) return Role::gap;
  if (uc_is_property_join_control(character)) return Role::joiner;
  if (uc_is_property_variation_selector(character)) return Role::selector;
  if (uc_is_property_white_space(character) ||
      uc_is_property_default_ignorable_code_point(character) ||
      uc_is_general_category(character, UC_CATEGORY_Cf) ||
      uc_is_general_category(character, UC_CATEGORY_Cs) ||
      uc_is_property_not_a_character(character) || character == kBrailleBlank) {
    return Role::invisible;
  }
  if (uc_is_general_category(character, UC_CATEGORY_M)) return Role::mark;
  return Role::visible;
}

std::string codePoint(ucs4_t character) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
  return text;
}

const std::uint8_t* bytesOf(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// `text`, well-formed UTF-8, in NFC. The library fails only for want of
// memory.
std::string composed(std::string_view text) {
  if (text.empty()) return {};
  std::size_t length = 0;
  const std::unique_ptr<std::uint8_t, decltype(&std::free)> result(
      u8_normalize(UNINORM_NFC, bytesOf(text), text.size(), nullptr, &length), &std::free);
  if (!result) throw std::bad_alloc();
  return std::string(reinterpret_cast<const char*>(result.get()), length);
}

std::vector<ucs4_t> charactersOf(std::string_view text) {
  std::vector<ucs4_t> characters;
  const std::uint8_t* at = bytesOf(text);
  const std::uint8_t* const end = at + text.size();
  while (at < end) {
    ucs4_t character = 0;
    at += u8_mbtouc(&character, at, static_cast<std::size_t>(end - at));
    characters.push_back(character);
  }
  return characters;
}

CheckedName refused(std::string words) { return {std::nullopt, std::move(words)}; }

}  // namespace

CheckedName checkName(std::string_view typed) {
  const std::string tooLong =
      "the name is longer than " + std::to_string(kLongestName) + " characters";
  if (typed.empty()) return refused("the name is empty");
  if (typed.size() > kLongestTyped) return refused(tooLong);
  if (u8_check(bytesOf(typed), typed.size()) != nullptr) {
    return refused("the name is not UTF-8 text");
  }
  std::string name = composed(typed);
  const std::vector<ucs4_t> characters = charactersOf(name);
  bool shows = false;
  for (std::size_t at = 0; at < characters.size(); ++at) {
    const ucs4_t character = characters[at];
    const Role before = at > 0 ? roleOf(characters[at - 1]) : Role::gap;
    const Role after = at + 1 < characters.size() ? roleOf(characters[at + 1]) : Role::gap;
    Role role = roleOf(character);
    // A joiner stands between a shown character (or its mark or variation)
    // and a visible one; a variation selector right after a visible one.
    // Anywhere else they only hide something in the name.
    if ((role == Role::joiner &&
         !((before == Role::visible || before == Role::mark || before == Role::selector) &&
           after == Role::visible)) ||
        (role == Role::selector && before != Role::visible)) {
      role = Role::invisible;
    }
    switch (role) {
      case Role::control:
        return refused("the name holds a control character");
      case Role::reordering:
        return refused("the name holds a character that reorders the text around it");
      case Role::invisible:
        return refused("the name holds a character that shows nothing (" + codePoint(character) +
                       ")");
      case Role::visible:
        shows = true;
        break;
      case Role::mark:
      case Role::gap:
      case Role::joiner:
      case Role::selector:
        break;
    }
  }
  if (characters.size() > static_cast<std::size_t>(kLongestName)) return refused(tooLong);
  if (!shows) return refused("the name shows nothing: it needs at least one visible character");
  return {std::move(name), {}};
}

std::string keptFormOf(std::string_view typed) {
  if (u8_check(bytesOf(typed), typed.size()) != nullptr) return std::string(typed);
  return composed(typed);
}

}  // namespace pakupaku::ranking
