// pakupaku: a food-chain game for the text console. With no argument the game
// is played; the arguments ask for the usage, the version, a score check, a
// game whose record is kept, or the replay of a record.
#include <cstdint>
#include <string>
#include <string_view>

#include "game/command_line.h"
#include "game/run_game.h"
#include "game/texts.h"
#include "game/verify.h"
#include "platform/arguments.h"
#include "platform/system_platform.h"
#include "runtime/runtime.h"
#ifndef __EMSCRIPTEN__
#include "game/record_file.h"
#include "game/replay.h"
#include "game/shown_text.h"
#include "game/small_file.h"
#include "platform/recording_platform.h"
#endif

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

#ifndef __EMSCRIPTEN__
// Plays the game as with no argument, keeping every byte it reads in the
// record file. Returns only when the file cannot be made.
int recordGame(const std::string& name) {
  pakupaku::Platform& system = platform();
  const pakupaku::RecordFile file =
      pakupaku::startRecordFile(system, name, system.isTerminal(pakupaku::StandardStream::input));
  if (!file.fault.empty()) {
    write(pakupaku::StandardStream::error, "pakupaku: " + file.fault + "\r\n");
    return kUsageStatus;
  }
  pakupaku::RecordingPlatform recording(
      system, file.handle,
      "pakupaku: " + pakupaku::shownText(name) +
          ": the record could not be written on; it ends before this point\r\n");
  pakupaku::Runtime runtime(recording);
  pakupaku::runGame(runtime);
}

// Replays the record in the file `name`: its outcome in one line, after the
// whole game with `screens`.
int replayGame(const std::string& name, bool screens) {
  using pakupaku::StandardStream;
  const std::string shownName = pakupaku::shownText(name);
  const pakupaku::SmallFile file =
      pakupaku::readSmallFile(platform(), name, pakupaku::kLargestRecord);
  if (file.fault != nullptr) {
    write(StandardStream::error,
          "pakupaku: " + shownName + ": cannot be read: " + file.fault + "\r\n");
    return kUsageStatus;
  }
  const pakupaku::ReplayResult result = pakupaku::replayRecord(file.bytes, screens);
  if (result.status == pakupaku::ReplayStatus::badRecord) {
    write(StandardStream::error, "pakupaku: " + shownName + ": " + result.line + "\r\n");
    return kUsageStatus;
  }
  bool lineOpen = false;
  for (const pakupaku::ReplayScreen& screen : result.screens) {
    for (const std::string_view bytes :
         {std::string_view(screen.shown), std::string_view(screen.typed)}) {
      write(StandardStream::output, bytes);
      if (!bytes.empty()) lineOpen = bytes.back() != '\n';
    }
  }
  write(StandardStream::output, (lineOpen ? "\r\n" : "") + result.line + "\r\n");
  return static_cast<int>(result.status);
}
#endif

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
#ifndef __EMSCRIPTEN__
    case Request::record:
      return recordGame(command.record);
    case Request::replay:
      return replayGame(command.record, command.screens);
#else
    case Request::record:
    case Request::replay:
#endif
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
