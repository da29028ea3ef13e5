// The Windows calls by which the Win32 platform opens, reads, writes, cuts,
// flushes, renames, deletes and closes files and pipes, as one table of
// function pointers. A default-made table holds the real calls; a test
// copies it and replaces the calls it wants to fail or fall short, setting
// the last error as the system would. The console's own calls are not here.
#pragma once

#include <windows.h>

namespace pakupaku {

struct Win32Calls {
  decltype(&::CreateFileW) createFile = ::CreateFileW;
  decltype(&::ReadFile) readFile = ::ReadFile;
  decltype(&::WriteFile) writeFile = ::WriteFile;
  decltype(&::SetFilePointerEx) setFilePointer = ::SetFilePointerEx;
  decltype(&::SetEndOfFile) setEndOfFile = ::SetEndOfFile;
  decltype(&::FlushFileBuffers) flushFileBuffers = ::FlushFileBuffers;
  decltype(&::MoveFileExW) moveFile = ::MoveFileExW;
  decltype(&::DeleteFileW) deleteFile = ::DeleteFileW;
  decltype(&::CloseHandle) closeHandle = ::CloseHandle;
};

}  // namespace pakupaku
