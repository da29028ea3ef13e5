// Arguments on systems whose names are bytes: each one as it came, which is
// the name the file calls take (UTF-8 on these systems).
#include "platform/arguments.h"

namespace pakupaku {

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

}  // namespace pakupaku
