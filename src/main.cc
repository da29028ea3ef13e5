// pakupaku: a food-chain game for the text console.
#include "game/dialogue.h"
#include "platform/posix_platform.h"
#include "textio/io.h"

int main() {
  pakupaku::PosixPlatform platform;
  pakupaku::Io io(platform);
  pakupaku::runGame(io);
}
