// pakupaku: a food-chain game for the text console.
#include "game/dialogue.h"
#include "game/texts.h"
#include "platform/system_platform.h"
#include "runtime/runtime.h"

int main() {
  pakupaku::Runtime runtime(pakupaku::systemPlatform(pakupaku::texts::kScreenCharacters));
  pakupaku::runGame(runtime);
}
