#include "ranking/log.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <iterator>

namespace pakupaku::ranking {
namespace {

// The longest part of a line taken from a client (a path, a reason that
// quotes a name) or from the store.
constexpr std::size_t kLongestPart = 512;

// Appends `text` to `out` as escapeForLog writes it.
void appendEscaped(std::string& out, std::string_view text, std::size_t longest) {
  const std::string_view kept = text.substr(0, longest);
  std::size_t plain = 0;  // where the run of bytes written as they are begins
  for (std::size_t at = 0; at < kept.size(); ++at) {
    const auto byte = static_cast<unsigned char>(kept[at]);
    if (byte >= 0x20 && byte != 0x7F && byte != '\\') continue;
    out.append(kept, plain, at - plain);
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
    plain = at + 1;
  }
  out.append(kept, plain);
  if (kept.size() < text.size()) out += "...";
}

template <typename Number>
void appendNumber(std::string& out, Number number) {
  char digits[24];
  const auto [end, fault] = std::to_chars(std::begin(digits), std::end(digits), number);
  (void)fault;  // 24 places hold any 64-bit number and its sign
  out.append(digits, end);
}

}  // namespace

std::string escapeForLog(std::string_view text, std::size_t longest) {
  std::string escaped;
  appendEscaped(escaped, text, longest);
  return escaped;
}

std::function<void(std::string_view)> standardErrorSink() {
  return [](std::string_view text) {
    while (!text.empty()) {
      const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;  // a log that cannot be written is let go
      text.remove_prefix(static_cast<std::size_t>(written));
    }
  };
}

Log::Log(std::function<void(std::string_view)> write, bool addresses, LogWatcher* watcher,
         std::function<void(std::string_view)> writeAccess)
    : write_(std::move(write)),
      writeAccess_(std::move(writeAccess)),
      addresses_(addresses),
      watcher_(watcher) {}

void Log::access(const AccessLine& access) {
  if (watcher_ != nullptr) watcher_->access(access);
  // Made in one string, with room for a line of usual length.
  std::string text;
  text.reserve(96 + access.path.size());
  if (addresses_) {
    appendEscaped(text, access.peer, kLongestPart);
    text += ' ';
  }
  appendEscaped(text, access.method, kLongestPart);
  text += ' ';
  appendEscaped(text, access.path, kLongestPart);
  text += ' ';
  if (access.status > 0) {
    appendNumber(text, access.status);
  } else {
    text += '-';
  }
  text += ' ';
  appendNumber(text, access.bytes);
  text += " bytes ";
  appendNumber(text, access.milliseconds);
  text += " ms";
  if (!access.ended.empty()) {
    text += " (";
    text += access.ended;
    text += ')';
  }
  line(std::move(text), writeAccess_ ? writeAccess_ : write_);
}

void Log::refused(int status, std::string_view reason) {
  line("refused (" + std::to_string(status) + "): " + escapeForLog(reason, kLongestPart));
}

void Log::storeFailure(std::string_view words) {
  if (watcher_ != nullptr) watcher_->storeFailure();
  line("store failure: " + escapeForLog(words, kLongestPart));
}

void Log::fault(std::string_view words) { line("failure: " + escapeForLog(words, kLongestPart)); }

void Log::replayed(std::chrono::nanoseconds took) {
  if (watcher_ != nullptr) watcher_->replayed(took);
}

void Log::busy(Work work) {
  if (watcher_ != nullptr) watcher_->busy(work);
}

void Log::library(std::string_view words) { line("http: " + escapeForLog(words, kLongestPart)); }

void Log::line(std::string text, const std::function<void(std::string_view)>& write) {
  text += '\n';
  const std::lock_guard<std::mutex> lock(mutex_);
  write(text);
}

}  // namespace pakupaku::ranking
