// The program's command-line arguments, in UTF-8, the form in which names
// reach the platform's file calls: a page's name given on the command line
// reaches the file of that name. Each system has its own implementation.
#pragma once

#include <string>
#include <vector>

namespace pakupaku {

// The arguments after the program's name. `argc` and `argv` are main's;
// a system that keeps its command line in another form reads it from there.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace pakupaku
