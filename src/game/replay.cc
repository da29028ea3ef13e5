// A record's replay: the game's own main routine, run on the in-memory
// platform with the record's bytes as its standard input, then its best score
// read back from the high-score page it wrote in memory.
#include "game/replay.h"

#include <optional>
#include <utility>

#include "game/run_game.h"
#include "game/play_log.h"
#include "game/score_page.h"
#include "game/verify.h"
#include "platform/fake_platform.h"
#include "runtime/runtime.h"

namespace pakupaku {
namespace {

// A record's first line: the mark, the version and what standard input was.
using record_header::kMark;
using record_header::kRedirected;
using record_header::kTerminal;
using record_header::kVersion;
// No header line is longer; a record whose first line end is not within it is damaged.
constexpr std::size_t kLongestHeader = 64;

struct Header {
  bool terminalInput = false;
  std::size_t length = 0;  // the header's bytes, its line end included
  std::string fault;       // what is wrong with it; empty when nothing is
};

Header readHeader(std::string_view record) {
  Header header;
  if (!record.starts_with(kMark)) {
    header.fault = "not a record: it does not begin as a record does";
    return header;
  }
  const std::size_t end = record.substr(0, kLongestHeader).find('\n');
  if (end == std::string_view::npos) {
    header.fault = "a damaged record: its first line does not end";
    return header;
  }
  const std::string_view line = record.substr(kMark.size(), end - kMark.size());
  const std::size_t blank = line.find(' ');
  const std::string_view version = line.substr(0, blank);
  const std::string_view input =
      blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  if (version != kVersion) {
    // The version is shown only when it is a plain number: a record's bytes
    // are not to reach a terminal as they are.
    const bool number = !version.empty() && version.size() <= 9 &&
                        version.find_first_not_of("0123456789") == std::string_view::npos;
    header.fault = number ? "a damaged record: its version " + std::string(version) +
                                " is not one this program replays"
                          : std::string("a damaged record: its version is not one this program "
                                        "replays");
  } else if (input == kTerminal || input == kRedirected) {
    header.terminalInput = input == kTerminal;
    header.length = end + 1;
  } else {
    header.fault = "a damaged record: its first line does not say what standard input was";
  }
  return header;
}

// The in-memory platform that, when asked, keeps the console's screens: what
// standard output and standard error showed up to each read of standard
// input, and what that read took.
class ReplayPlatform final : public FakePlatform {
 public:
  explicit ReplayPlatform(bool keepScreens) : keepScreens_(keepScreens) {}

  Transfer readStandardInput(char* into, std::int32_t capacity) override {
    const Transfer read = FakePlatform::readStandardInput(into, capacity);
    if (keepScreens_ && read.count > 0) {
      screens_.push_back(
          {std::move(shown_), std::string(into, static_cast<std::size_t>(read.count))});
      shown_.clear();
    }
    return read;
  }

  Transfer writeStandard(StandardStream stream, const char* bytes, std::int32_t count) override {
    const Transfer written = FakePlatform::writeStandard(stream, bytes, count);
    if (keepScreens_ && written.count > 0) {
      shown_.append(bytes, static_cast<std::size_t>(written.count));
    }
    return written;
  }

  // The screens, the last one (after the last read) included.
  std::vector<ReplayScreen> takeScreens() {
    screens_.push_back({std::move(shown_), {}});
    return std::move(screens_);
  }

 private:
  bool keepScreens_;
  std::string shown_;
  std::vector<ReplayScreen> screens_;
};

// The best score, its date and its password, as the page the game wrote last
// states them; false when the page does not say all of them.
bool readPage(std::string_view page, ReplayResult& result) {
  const PageFields fields = fieldsOfPage(page);
  if (fields.fault != nullptr) return false;
  const std::optional<std::int32_t> score = scoreFromText(fields.score);
  const std::optional<std::string> password = passwordFromText(fields.password);
  const std::optional<std::int32_t> year = scoreFromText(fields.year);
  const std::optional<std::int32_t> month = scoreFromText(fields.month);
  const std::optional<std::int32_t> week = scoreFromText(fields.week);
  if (!score || !password || !year || !month || !week) return false;
  result.score = *score;
  result.password = *password;
  result.year = *year;
  result.month = *month;
  result.week = *week;
  return true;
}

}  // namespace

std::string recordOf(std::string_view input, bool terminalInput) {
  return recordHeader(terminalInput) + std::string(input);
}

ReplayResult replayRecord(std::string_view record, bool withScreens) {
  ReplayResult result;
  if (record.size() > static_cast<std::size_t>(kLargestRecord)) {
    result.line =
        "not a record: it is larger than any record (" + std::to_string(kLargestRecord) + " bytes)";
    return result;
  }
  const Header header = readHeader(record);
  if (!header.fault.empty()) {
    result.line = header.fault;
    return result;
  }

  // At a terminal, standard input and output were one interactive console,
  // and each read took one line.
  ReplayPlatform platform(withScreens);
  PlayLog log;
  platform.input = std::string(record.substr(header.length));
  platform.terminalInput = header.terminalInput;
  platform.terminalOutput = header.terminalInput;
  platform.consoleInputDevice = header.terminalInput;
  platform.consoleOutputDevice = header.terminalInput;
  try {
    Runtime runtime(platform);
    runGame(runtime, &log);
  } catch (const ProcessExit&) {
    // Every game ends through a stop; the end of input ends the one that reads on.
  }
  if (withScreens) result.screens = platform.takeScreens();

  const auto page = platform.files.find(std::string(kPageFileName.onDisk));
  if (page == platform.files.end()) {
    result.status = ReplayStatus::neverCleared;
    result.line = "the game never reached the goal";
    return result;
  }
  if (!readPage(page->second.bytes, result)) {
    result.line = "the game's high-score page does not state a best score";
    return result;
  }
  result.status = ReplayStatus::cleared;
  result.identity = identityOf(log);
  result.line = "best score " + std::to_string(result.score) + ", made in year " +
                std::to_string(result.year) + ", month " + std::to_string(result.month) +
                ", week " + std::to_string(result.week) + ", password " + result.password;
  return result;
}

}  // namespace pakupaku
