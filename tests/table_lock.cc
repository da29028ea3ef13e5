/*
 * Opens a libpq session of its own; take begins a transaction and locks entries and score_counts
 * exclusively, and release or the destructor commits it.
 */
#include "table_lock.h"

#include <cstdlib>

namespace pakupaku::support {

TableLock::TableLock(const std::string& address) : session_(PQconnectdb(address.c_str())) {}

TableLock::~TableLock() {
  release();
  PQfinish(session_);
}

std::string TableLock::take() {
  return run("BEGIN; LOCK TABLE entries, score_counts IN ACCESS EXCLUSIVE MODE");
}

void TableLock::release() {
  if (held_) run("COMMIT");
  // Cleared after the COMMIT, because run sets held_ on any successful command.
  held_ = false;
}

int TableLock::waiting() {
  PGresult* result = PQexec(session_, "SELECT count(*) FROM pg_locks WHERE NOT granted");
  const int count =
      PQresultStatus(result) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(result, 0, 0)) : -1;
  PQclear(result);
  return count;
}

std::string TableLock::run(const char* sql) {
  PGresult* result = PQexec(session_, sql);
  const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
  PQclear(result);
  if (!done) return PQerrorMessage(session_);
  held_ = true;
  return "";
}

}  // namespace pakupaku::support
