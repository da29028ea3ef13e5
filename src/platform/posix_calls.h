// The system calls the POSIX platform makes, as one table of function
// pointers. A default-made table holds the real calls; a test copies it and
// replaces the calls it wants to fail, fall short or be interrupted, setting
// errno as the system would. Nothing outside the POSIX platform and its tests
// sees this table or errno.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace pakupaku {

struct PosixCalls {
  ssize_t (*read)(int fd, void* into, size_t count) = ::read;
  ssize_t (*write)(int fd, const void* bytes, size_t count) = ::write;
  int (*open)(const char* path, int flags, mode_t mode) = openFile;
  int (*close)(int fd) = ::close;
  int (*fileStatusFlags)(int fd) = fileStatusFlagsOf;  // fcntl(F_GETFL)
  int (*fstat)(int fd, struct stat* info) = ::fstat;
  int (*stat)(const char* path, struct stat* info) = ::stat;
  int (*lstat)(const char* path, struct stat* info) = ::lstat;
  int (*ftruncate)(int fd, off_t length) = ::ftruncate;
  off_t (*lseek)(int fd, off_t offset, int whence) = ::lseek;
  int (*fsync)(int fd) = ::fsync;
  int (*fchmod)(int fd, mode_t mode) = ::fchmod;
  int (*rename)(const char* from, const char* to) = ::rename;
  int (*unlink)(const char* path) = ::unlink;
  int (*mkostemp)(char* pattern, int flags) = ::mkostemp;
  char* (*realpath)(const char* path, char* resolved) = ::realpath;
  int (*isatty)(int fd) = ::isatty;
  int (*nanosleep)(const timespec* wanted, timespec* left) = ::nanosleep;
  void (*exit)(int status) = exitProcess;

  // The real calls whose C declarations do not fit a plain pointer.
  static int openFile(const char* path, int flags, mode_t mode);
  static int fileStatusFlagsOf(int fd);
  [[noreturn]] static void exitProcess(int status);
};

}  // namespace pakupaku
