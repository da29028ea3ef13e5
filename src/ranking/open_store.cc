/*
 * Chooses the store by the form of the address: an address isPostgresAddress recognises opens a
 * PostgresStore, and any other is taken as a SQLite file.
 */
#include "ranking/open_store.h"

#include "ranking/postgres_store.h"
#include "ranking/sqlite_store.h"

namespace pakupaku::ranking {

std::unique_ptr<Store> openStore(const std::string& database, int connections) {
  if (isPostgresAddress(database)) return std::make_unique<PostgresStore>(database, connections);
  return std::make_unique<SqliteStore>(database, connections);
}

}  // namespace pakupaku::ranking
