#include "files/page.h"

namespace pakupaku {

void writeHighScorePage(Io& io, const GameState& state, PageForm form) {
  (void)io;
  (void)state;
  (void)form;
}

}  // namespace pakupaku
