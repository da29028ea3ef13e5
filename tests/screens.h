// The expected screens of the scripted games (tests/games/screens.txt), read
// once, with the game's texts put in for their names, and given in the forms
// the tests compare: the lines a redirected run writes, and what an
// interactive console receives between two answers.
// Their text is UTF-8, as a terminal that shows UTF-8 shows it;
// `shiftJisFromUtf8` (support.h) gives the game's own bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support.h"

namespace pakupaku::support {

// One screen, its console lines split at the player's answers: part 0 holds
// the lines shown before the first answer, part k those shown after the k-th.
struct Screen {
  std::vector<std::vector<std::string>> parts;
  std::vector<std::string> answers;  // as typed, without their line end
};

// The screen of that name. Throws when the file cannot be read or has no
// such screen.
const Screen& screen(std::string_view name);

// The lines of parts `from` up to (not including) `to`, each preceded by
// CR LF, as a redirected run writes them in the middle of a game.
std::string redirectedLines(const Screen& screen, std::size_t from = 0,
                            std::size_t to = static_cast<std::size_t>(-1));

// Part `k` as an interactive console receives it from the game: each line
// followed by CR LF, the last one's written by the read that waits for the
// next answer (the console's echo of the answers is not the game's).
std::string interactivePart(const Screen& screen, std::size_t k);

}  // namespace pakupaku::support
