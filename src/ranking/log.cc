#include "ranking/log.h"

#include <unistd.h>

#include <cerrno>

namespace pakupaku::ranking {
namespace {

// The longest part of a line taken from a client (a path, a reason that
// quotes a name) or from the store.
constexpr std::size_t kLongestPart = 512;

}  // namespace

std::string escapeForLog(std::string_view text, std::size_t longest) {
  std::string escaped;
  const std::string_view kept = text.substr(0, longest);
  for (const char c : kept) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') {
      constexpr char kDigits[] = "0123456789abcdef";
      escaped += "\\x";
      escaped += kDigits[byte >> 4];
      escaped += kDigits[byte & 0xF];
    } else {
      escaped += c;
    }
  }
  if (kept.size() < text.size()) escaped += "...";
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

Log::Log(std::function<void(std::string_view)> write, bool addresses, LogWatcher* watcher)
    : write_(std::move(write)), addresses_(addresses), watcher_(watcher) {}

void Log::access(const AccessLine& access) {
  if (watcher_ != nullptr) watcher_->access(access);
  std::string text;
  if (addresses_) text += escapeForLog(access.peer, kLongestPart) + ' ';
  text += escapeForLog(access.method, kLongestPart) + ' ' +
          escapeForLog(access.path, kLongestPart) + ' ' +
          (access.status > 0 ? std::to_string(access.status) : std::string("-")) + ' ' +
          std::to_string(access.bytes) + " bytes " + std::to_string(access.milliseconds) + " ms";
  if (!access.ended.empty()) text += " (" + std::string(access.ended) + ")";
  line(text);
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

void Log::line(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  write_(text + '\n');
}

}  // namespace pakupaku::ranking
