// The start of a run's record for the web page, which keeps the record of
// each run as `--record` keeps it: the header, then every byte the game read.
// The page's input is a terminal's.
#include <string>

#include "game/record_header.h"

extern "C" const char* pakupaku_record_header() {
  static const std::string header = pakupaku::recordHeader(true);
  return header.c_str();
}
