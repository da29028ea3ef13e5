// pakupaku: a food-chain game for the text console.
#include "game/dialogue.h"
#include "platform/system_platform.h"
#include "textio/io.h"

int main() {
  pakupaku::Io io(pakupaku::systemPlatform());
  pakupaku::runGame(io);
}
