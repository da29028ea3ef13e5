// Everything the text and file layers keep for the whole run: the platform,
// the console channel and console input, the record under construction and
// the file channels. One Io lives from start to stop.
#pragma once

#include "files/channel.h"
#include "platform/platform.h"
#include "textio/input_source.h"
#include "textio/record.h"

namespace pakupaku {

struct ConsoleChannel {
  bool lineOpen = false;         // the last console line has not been ended yet
  bool sharedConsole = false;    // standard input and output are both character devices
  bool inputIsTerminal = false;  // standard input is a terminal: one line per fetch
};

struct Io {
  // Notes once whether standard input and output are an interactive console
  // and whether standard input is a terminal.
  explicit Io(Platform& system);

  Platform& platform;
  ConsoleChannel console;
  InputSource consoleInput;
  RecordState record;
  ChannelTable channels;
  bool exiting = false;  // the exit steps have begun
  int exitStatus = 0;    // the status of the stop that began them
};

}  // namespace pakupaku
