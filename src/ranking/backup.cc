#include "ranking/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "ranking/store.h"

namespace pakupaku::ranking {
namespace {

// How long the copy waits for a lock the servers hold (a WAL being
// recovered), in milliseconds.
constexpr int kBusyWait = 10'000;

struct CloseDatabase {
  void operator()(sqlite3* database) const { sqlite3_close(database); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

// Opens `name` as SQLite does, without making a file that is not there.
Database open(const std::string& name, int flags, const std::string& what) {
  sqlite3* opened = nullptr;
  const int result = sqlite3_open_v2(name.c_str(), &opened, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  Database database(opened);
  if (result != SQLITE_OK) {
    std::string words = "cannot open " + what + " " + name + ": ";
    words += opened != nullptr ? sqlite3_errmsg(opened) : sqlite3_errstr(result);
    throw StoreError(words);
  }
  sqlite3_busy_timeout(database.get(), kBusyWait);
  return database;
}

// The single number a query answers, or -1.
long long answerOf(sqlite3* database, const char* query) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(database, query, -1, &statement, nullptr) != SQLITE_OK) return -1;
  long long value = -1;
  if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return value;
}

// The whole of `source` copied into `target` in one step, which reads one
// snapshot of it: servers writing meanwhile neither wait for the copy nor
// change what it holds.
void copyWhole(sqlite3* source, sqlite3* target, const std::string& database) {
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
  if (backup == nullptr) {
    throw StoreError("cannot begin copying " + database + ": " + sqlite3_errmsg(target));
  }
  int stepped = SQLITE_OK;
  do {
    stepped = sqlite3_backup_step(backup, -1);
    if (stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED) sqlite3_sleep(10);
  } while (stepped == SQLITE_OK || stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED);
  sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE) {
    std::string words = "cannot copy " + database + ": ";
    // A file that is not a database fails on the source's side.
    words += sqlite3_errcode(source) != SQLITE_OK ? sqlite3_errmsg(source) : sqlite3_errmsg(target);
    throw StoreError(words);
  }
}

// The folder a file is in, for its new name to be synced.
std::string folderOf(const std::string& file) {
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

void syncFile(const std::string& name, int flags) {
  const int descriptor = ::open(name.c_str(), flags | O_CLOEXEC);
  if (descriptor < 0 || ::fsync(descriptor) != 0) {
    const int error = errno;
    if (descriptor >= 0) ::close(descriptor);
    throw StoreError("cannot sync " + name + ": " + std::strerror(error));
  }
  ::close(descriptor);
}

// Gives the written copy its name, never over a file that took that name
// meanwhile.
void nameCopy(const std::string& temporary, const std::string& copy) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, copy.c_str(), RENAME_NOREPLACE) == 0) {
    return;
  }
  int error = errno;
  // A file system that cannot rename that way can still link.
  if (error == EINVAL || error == ENOSYS) {
    if (::link(temporary.c_str(), copy.c_str()) == 0) {
      ::unlink(temporary.c_str());
      return;
    }
    error = errno;
  }
  if (error == EEXIST) throw StoreError(copy + " exists already; the backup goes to a new file");
  throw StoreError("cannot name the copy " + copy + ": " + std::strerror(error));
}

// A file removed when the copy does not reach its name.
struct Temporary {
  std::string name;
  bool kept = false;
  ~Temporary() {
    if (!kept) ::unlink(name.c_str());
  }
};

}  // namespace

void backUpRanking(const std::string& database, const std::string& copy) {
  struct stat found {};
  if (::lstat(copy.c_str(), &found) == 0) {
    throw StoreError(copy + " exists already; the backup goes to a new file");
  }
  if (::stat(database.c_str(), &found) != 0) {
    throw StoreError("there is no ranking at " + database + ": " + std::strerror(errno));
  }
  // Written read-write, so that the servers' write-ahead log is read as
  // they left it, but never made anew.
  const Database source = open(database, SQLITE_OPEN_READWRITE, "the ranking");

  std::string pattern = copy + ".XXXXXX";
  const int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) {
    throw StoreError("cannot write a file beside " + copy + ": " + std::strerror(errno));
  }
  ::close(descriptor);
  Temporary temporary{pattern};
  {
    const Database target = open(temporary.name, SQLITE_OPEN_READWRITE, "the copy");
    copyWhole(source.get(), target.get(), database);
    if (answerOf(target.get(),
                 "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'entries'") !=
        1) {
      throw StoreError(database + " is not a ranking: it holds no entries");
    }
    sqlite3_stmt* check = nullptr;
    std::string verdict;
    if (sqlite3_prepare_v2(target.get(), "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(check, 0);
      verdict = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(check);
    if (verdict != "ok") {
      throw StoreError("the copy of " + database + " does not read back whole: " + verdict);
    }
  }
  // The copy keeps the source's write-ahead mode; closed, it is one file.
  syncFile(temporary.name, O_RDONLY);
  nameCopy(temporary.name, copy);
  temporary.kept = true;
  syncFile(folderOf(copy), O_RDONLY | O_DIRECTORY);
}

}  // namespace pakupaku::ranking
