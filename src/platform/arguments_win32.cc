// Arguments on Windows: the command line is read in UTF-16, as the system
// keeps it, and each argument becomes code page 932, whatever the console's
// or the system's own code page. A character that code page 932 lacks
// becomes a question mark, which names no file.
#include <windows.h>
#include <shellapi.h>

#include "platform/arguments.h"

namespace pakupaku {
namespace {

constexpr UINT kCodePage = 932;
// No look-alike stands in for a character the code page lacks.
constexpr DWORD kFlags = WC_NO_BEST_FIT_CHARS;

std::string toCodePage(const wchar_t* wide) {
  const int size = ::WideCharToMultiByte(kCodePage, kFlags, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(kCodePage, kFlags, wide, -1, narrow.data(), size, nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(size - 1));  // the closing zero
  return narrow;
}

}  // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) {
    // Without the wide command line, the C runtime's own reading of it.
    for (int k = 1; k < argc; ++k) arguments.emplace_back(argv[k]);
    return arguments;
  }
  for (int k = 1; k < count; ++k) arguments.push_back(toCodePage(wide[k]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace pakupaku
