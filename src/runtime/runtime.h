// The run-time context: everything the I/O runtime keeps for the whole run,
// that is the platform, the console channel and console input, the record
// under construction and the file channels. One Runtime lives from start to
// stop, and every runtime and game operation is handed it.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "runtime/channel.h"
#include "runtime/input_source.h"
#include "runtime/record.h"

namespace pakupaku {

// The name an error report gives the console, for its reads and its writes.
inline constexpr std::string_view kConsoleName = "CON";

struct ConsoleChannel {
  bool lineOpen = false;         // the last console line has not been ended yet
  bool sharedConsole = false;    // standard input and output are both character devices
  bool inputIsTerminal = false;  // standard input is a terminal: one line per fetch
};

struct Runtime {
  // Notes once whether standard input and output are an interactive console
  // and whether standard input is a terminal.
  explicit Runtime(Platform& system);

  Platform& platform;
  ConsoleChannel console;
  InputSource consoleInput;
  RecordState record;
  ChannelTable channels;
  bool exiting = false;  // the exit steps have begun
  int exitStatus = 0;    // the status of the stop that began them
};

}  // namespace pakupaku
