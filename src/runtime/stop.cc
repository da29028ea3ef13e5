#include "runtime/stop.h"

#include <charconv>
#include <cstring>

#include "runtime/channel.h"
#include "runtime/errors.h"
#include "runtime/record.h"
#include "runtime/runtime.h"

namespace pakupaku {
namespace {

constexpr std::string_view kStopLine = "Stop - Program terminated.\r\n";

std::string_view kindText(StatementKind kind) {
  switch (kind) {
    case StatementKind::read:
      return ": READ(";
    case StatementKind::write:
      return ": WRITE(";
    case StatementKind::open:
      return ": OPEN(";
    case StatementKind::close:
      return ": CLOSE(";
    case StatementKind::none:
      break;
  }
  return {};
}

// A report assembled in a fixed buffer; what does not fit is dropped.
class Report {
 public:
  void add(std::string_view bytes) {
    std::size_t take = std::min(bytes.size(), sizeof bytes_ - length_);
    std::memcpy(bytes_ + length_, bytes.data(), take);
    length_ += take;
  }
  const char* data() const { return bytes_; }
  std::int32_t size() const { return static_cast<std::int32_t>(length_); }

 private:
  char bytes_[512] = {};
  std::size_t length_ = 0;
};

// Closes what is still open and ends the console line; then the process ends.
[[noreturn]] void runExitSteps(Runtime& runtime, int status) {
  runtime.exiting = true;
  runtime.exitStatus = status;
  closeAllChannels(runtime);
  if (runtime.console.lineOpen) writeConsoleLineEnd(runtime);
  runtime.platform.exitProcess(status);
}

}  // namespace

void programStop(Runtime& runtime) {
  if (runtime.console.lineOpen) writeConsoleLineEnd(runtime);
  runtime.platform.writeStandard(StandardStream::output, kStopLine.data(),
                                 static_cast<std::int32_t>(kStopLine.size()));
  runExitSteps(runtime, 0);
}

void runtimeErrorStop(Runtime& runtime, std::int32_t errorNumber, StatementKind kind,
                      std::string_view sourceName) {
  std::string_view message = errorMessage(errorNumber);
  Report report;
  report.add("\r\nrun-time error F");
  char digits[12];
  auto converted = std::to_chars(digits, digits + sizeof digits, errorNumber);
  report.add(std::string_view(digits, static_cast<std::size_t>(converted.ptr - digits)));
  if (kind == StatementKind::none) {
    report.add("\r\n- ");
  } else {
    report.add(kindText(kind));
    report.add(sourceName);
    report.add(")\r\n- ");
  }
  report.add(message);
  report.add("\r\n");
  runtime.platform.writeStandard(StandardStream::error, report.data(), report.size());
  // A failure while the exit steps run ends them at once, with the status of
  // the stop that began them.
  if (runtime.exiting) runtime.platform.exitProcess(runtime.exitStatus);
  runExitSteps(runtime, 1);
}

}  // namespace pakupaku
