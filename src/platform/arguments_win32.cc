// Arguments on Windows: the command line is read in UTF-16, as the system
// keeps it, and each argument becomes UTF-8, whatever the console's or the
// system's own code page, so any name reaches its file.
#include <windows.h>
#include <shellapi.h>

#include "platform/arguments.h"

namespace pakupaku {
namespace {

std::string toUtf8(const wchar_t* wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow.data(), size, nullptr, nullptr);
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
  for (int k = 1; k < count; ++k) arguments.push_back(toUtf8(wide[k]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace pakupaku
