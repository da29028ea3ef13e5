// A PostgreSQL session of a test's own that holds the ranking's tables
// locked until it is released or ends, so that the server's requests that
// read or write them wait in the database for as long as the test likes.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace pakupaku::support {

class TableLock {
 public:
  explicit TableLock(const std::string& address);
  ~TableLock();
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

  // Takes the lock; the words of the failure, or nothing.
  std::string take();
  void release();
  // How many other sessions wait for a lock.
  int waiting();

 private:
  std::string run(const char* sql);

  PGconn* session_;
  bool held_ = false;
};

}  // namespace pakupaku::support
