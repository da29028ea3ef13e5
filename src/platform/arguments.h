// The program's command-line arguments, in the game's code page (Shift-JIS),
// the way it names files to the platform: a page's name given on the command
// line then reaches the same file as the same name typed in the system's own
// characters. Each system has its own implementation.
#pragma once

#include <string>
#include <vector>

namespace pakupaku {

// The arguments after the program's name. `argc` and `argv` are main's;
// a system that keeps its command line in another form reads it from there.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace pakupaku
