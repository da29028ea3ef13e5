// Whole games run in this process, on the in-memory platform or on any other:
// the script on standard input, the files before the start, and what the run
// left behind.
#pragma once

#include <string>

#include "platform/fake_platform.h"

namespace pakupaku::support {

// Runs the game on `platform` until a stop ends it; returns the exit status,
// or -1 if the game ever returned. The platform's exit must throw
// ProcessExit, as the in-memory platform's does.
int playGame(Platform& platform);
inline int playOnFake(FakePlatform& fake) { return playGame(fake); }

// The names of the game's two files as the in-memory platform keeps them.
std::string scoreFileKey();
std::string pageFileKey();

}  // namespace pakupaku::support
