// Opens the store a --database argument names: a postgresql:// (or
// postgres://) address opens the PostgreSQL store, anything else is the
// SQLite file's name.
#pragma once

#include <memory>
#include <string>

#include "ranking/connection_pool.h"
#include "ranking/store.h"

namespace pakupaku::ranking {

// Throws StoreError with the reason when the store cannot be opened.
// `connections` is how many the store keeps (ranking/connection_pool.h).
std::unique_ptr<Store> openStore(const std::string& database,
                                 int connections = kDefaultConnections);

}  // namespace pakupaku::ranking
