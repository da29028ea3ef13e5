// The high-score page: a small HTML page in Shift-JIS that shows the best
// score, the date it was made, its password and the way to the author's site,
// where scores are ranked. It is written through channel 100 as records, every
// line beginning with a blank; any failure to create or write it ends the
// program with its error number.
#pragma once

#include <string_view>

#include "game/state.h"
#include "game/texts.h"
#include "runtime/channel.h"

namespace pakupaku {

struct Runtime;

// 最高得点.html, shown in Shift-JIS and given to the file system in UTF-8.
inline constexpr FileName kPageFileName{texts::kPageFileName, texts::kPageFileNameOnDisk};
inline constexpr std::int32_t kPageChannel = 100;
// From this best score on, the final form congratulates and links the extra page.
inline constexpr std::int32_t kCongratulationScore = 1000;

// The clearing form is written when the goal is reached; it closes the
// document after the link home. The final form is written when a game that
// played on after the goal ends; it adds the congratulation block for a best
// of 1000 or more and closes the document on a line of its own.
enum class PageForm { clearing, final };

// Rewrites the page for the state's best score, the game's date (its year,
// month and week, not the clock's) and the password. A failure ends the
// program.
void writeHighScorePage(Runtime& runtime, const GameState& state, PageForm form);

}  // namespace pakupaku
