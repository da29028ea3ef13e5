/*
 * Builds the run-time context, noting once from the platform whether the console is shared and
 * whether its input is a terminal.
 */
#include "runtime/runtime.h"

namespace pakupaku {

Runtime::Runtime(Platform& system) : platform(system) {
  console.sharedConsole = platform.isCharacterDevice(StandardStream::input) &&
                          platform.isCharacterDevice(StandardStream::output);
  console.inputIsTerminal = platform.isTerminal(StandardStream::input);
}

}  // namespace pakupaku
