// Where a ranking test keeps its store: an SQLite file in the test's own
// temporary folder, or a database of its own, made for the test and dropped
// after it, in the PostgreSQL cluster the tests share (tests/postgres_cluster,
// started by ctest). The suites that every store must pass are parameterised
// by these kinds, so each case runs on each store.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace pakupaku::support {

// One test's store: the --database argument that names it.
class StorePlace {
 public:
  virtual ~StorePlace() = default;
  virtual std::string address() const = 0;
  // Ends every connection to the store from outside, as a restart of its
  // database server does; false when the store has no server to do it.
  virtual bool cutConnections() const { return false; }
  // Runs one SQL statement on the store's database; its error's words, or
  // nothing. Only a database server's store does this.
  virtual std::string sql(const std::string&) const { return "no database server"; }
};

struct StoreKind {
  const char* name;
  // Whether the store is files of the server's own (which a file size limit
  // holds back), rather than a database server's.
  bool ownFiles;
  // A new place for a store, given the test's temporary folder. Nothing, with
  // `why` said, when this kind of store is not installed here; throws when
  // it is but the place cannot be made.
  std::function<std::unique_ptr<StorePlace>(const std::string& folder, std::string& why)> make;
};

extern const StoreKind kSqliteStore;
extern const StoreKind kPostgresStore;

// Tests name each store by its name.
inline void PrintTo(const StoreKind& kind, std::ostream* out) { *out << kind.name; }

}  // namespace pakupaku::support
