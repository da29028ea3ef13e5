// pakupaku: a food-chain game for the text console. With no argument the game
// is played; the arguments ask for the usage, the version or a score check.
#include <cstdint>
#include <string>
#include <string_view>

#include "game/command_line.h"
#include "game/dialogue.h"
#include "game/texts.h"
#include "game/verify.h"
#include "platform/arguments.h"
#include "platform/system_platform.h"
#include "runtime/runtime.h"

namespace {

// The system's platform, told which characters the program writes.
pakupaku::Platform& platform() {
  return pakupaku::systemPlatform(pakupaku::texts::kScreenCharacters);
}

// The exit status of a usage error.
constexpr int kUsageStatus = 2;

void write(pakupaku::StandardStream stream, std::string_view text) {
  platform().writeStandard(stream, text.data(), static_cast<std::int32_t>(text.size()));
}

int answer(const pakupaku::CheckResult& result) {
  const bool usage = result.status == pakupaku::CheckStatus::usageError;
  const std::string prefix = usage ? "pakupaku: " : "";
  write(usage ? pakupaku::StandardStream::error : pakupaku::StandardStream::output,
        prefix + result.line + "\r\n");
  return static_cast<int>(result.status);
}

int runRequest(const pakupaku::CommandLine& command) {
  using pakupaku::Request;
  using pakupaku::StandardStream;
  switch (command.request) {
    case Request::help:
      write(StandardStream::output, pakupaku::usageText());
      return 0;
    case Request::version:
      write(StandardStream::output, pakupaku::versionLine() + "\r\n");
      return 0;
    case Request::checkScore:
      return answer(pakupaku::checkScore(command.score, command.password));
    case Request::checkPage:
      return answer(pakupaku::checkPage(platform(), command.page));
    case Request::play:
    case Request::usageError:
      break;
  }
  write(StandardStream::error, "pakupaku: " + command.fault + "\r\n");
  write(StandardStream::error, pakupaku::usageText());
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  const pakupaku::CommandLine command =
      argc <= 1 ? pakupaku::CommandLine{}
                : pakupaku::readCommandLine(pakupaku::programArguments(argc, argv));
  if (command.request == pakupaku::Request::play) {
    pakupaku::Runtime runtime(platform());
    pakupaku::runGame(runtime);
  }
  return runRequest(command);
}
