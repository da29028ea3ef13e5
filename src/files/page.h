// The high-score page: a small HTML page in Shift-JIS that shows the best
// score, the date it was made, its password and the way to the author's site.
#pragma once

#include "game/state.h"

namespace pakupaku {

struct Io;

// The clearing form is written when the goal is reached, the final form when
// a game that played on after the goal ends.
enum class PageForm { clearing, final };

// Rewrites the page for `highScore`. A failure ends the program.
void writeHighScorePage(Io& io, const GameState& state, PageForm form);

}  // namespace pakupaku
