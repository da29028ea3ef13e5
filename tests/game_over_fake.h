// Whole games run in this process over the in-memory platform: the script on
// standard input, the files before the start, and what the run left behind.
#pragma once

#include <string>

#include "platform/fake_platform.h"

namespace pakupaku::support {

// Runs the game on `fake` until a stop ends it; returns the exit status, or
// -1 if the game ever returned.
int playOnFake(FakePlatform& fake);

// The names of the game's two files as the in-memory platform keeps them.
std::string scoreFileKey();
std::string pageFileKey();

}  // namespace pakupaku::support
