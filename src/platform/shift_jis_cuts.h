// The game's bytes (code page 932) on their way to a screen of another
// encoding, written a piece at a time: where whole characters stand, and what
// to do with the halves of a character cut between two writes or in two by a
// folded line. The terminal and console converters of each platform show the
// whole characters through their own table and follow these pieces for the
// rest, so a cut reads the same everywhere.
//
// A character cut between writes is kept until the next write completes it. A
// half that stands alone, or a byte that starts no character, shows as one
// replacement character, so columns stay where they were; what follows a cut
// is never lost.
#pragma once

#include <cstddef>
#include <string_view>

namespace pakupaku {

class ShiftJisCuts {
 public:
  enum class Kind {
    characters,  // `bytes`: whole characters at the front of the input, not taken yet
    joined,      // `bytes`: a character whose lead byte ended the last write, taken
    lone,        // a byte that is no character (a lead byte held from the last write, or
                 // the byte at the front, taken): shown as one replacement
    held,        // a lead byte that ended the input, taken and kept for the next write
  };
  struct Piece {
    Kind kind;
    std::string_view bytes;
  };

  // The next piece at the front of a non-empty `input`. A `characters` piece is
  // left in `input`: the caller drops the bytes it shows, a whole character at
  // a time, and asks again. Every other kind has taken its bytes already.
  Piece next(std::string_view& input);

 private:
  char joined_[2] = {};
  unsigned char heldLead_ = 0;  // a lead byte that ended the last write, or 0
  // A line end came between a lead byte and the rest of its character, as a
  // fold puts it: the first byte after the line ends is that other half.
  bool otherHalfDue_ = false;
};

// The first byte of a code page 932 double-byte character.
constexpr bool isShiftJisLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Shows the start of `input` through `out` as the cuts tell, a character at
// a time while `out.room` is at least `minimumRoom`, and drops what it showed
// from `input`. `out` shows one character of one or two bytes
// (`character(bytes)`) or one replacement character (`replacement()`); each
// converter brings its own, for its own encoding.
template <typename Output>
void showThroughCuts(ShiftJisCuts& cuts, std::string_view& input, Output& out,
                     std::size_t minimumRoom) {
  while (!input.empty() && out.room >= minimumRoom) {
    ShiftJisCuts::Piece piece = cuts.next(input);
    switch (piece.kind) {
      case ShiftJisCuts::Kind::characters: {
        std::string_view rest = piece.bytes;
        while (!rest.empty() && out.room >= minimumRoom) {
          std::size_t size = isShiftJisLead(static_cast<unsigned char>(rest.front())) ? 2 : 1;
          out.character(rest.substr(0, size));
          rest.remove_prefix(size);
        }
        input.remove_prefix(piece.bytes.size() - rest.size());
        break;
      }
      case ShiftJisCuts::Kind::joined:
        out.character(piece.bytes);
        break;
      case ShiftJisCuts::Kind::lone:
        out.replacement();
        break;
      case ShiftJisCuts::Kind::held:
        break;
    }
  }
}

}  // namespace pakupaku
