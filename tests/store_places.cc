/*
 * Supplies the two store kinds the header declares: SQLite as a file path in the test's folder,
 * and PostgreSQL as a fresh database made on the shared cluster, whose address is read from a
 * state file. onCluster opens a new connection for each statement, runs it with text parameters,
 * and returns the error's words or nothing. A PostgresPlace drops its database when destroyed,
 * forcing off any sessions still on it.
 */
#include "store_places.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace pakupaku::support {
namespace {

class SqlitePlace final : public StorePlace {
 public:
  explicit SqlitePlace(std::string path) : path_(std::move(path)) {}
  std::string address() const override { return path_; }

 private:
  std::string path_;
};

// Runs one statement on a database of the shared cluster; the error's words
// when it fails.
std::string onCluster(const std::string& cluster, const std::string& sql,
                      const std::vector<std::string>& values = {}) {
  // Each call connects anew and keeps no session; PQfinish runs on both paths, also after a failed
  // connect.
  PGconn* connection = PQconnectdb(cluster.c_str());
  std::string fault;
  if (PQstatus(connection) != CONNECTION_OK) {
    fault = PQerrorMessage(connection);
  } else {
    std::vector<const char*> texts;
    for (const std::string& value : values) texts.push_back(value.c_str());
    // Values go as text (no types, lengths or formats given) and bind to $1, $2 and so on in
    // order.
    PGresult* result = PQexecParams(connection, sql.c_str(), static_cast<int>(texts.size()),
                                    nullptr, texts.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      fault = PQerrorMessage(connection);
    }
    PQclear(result);
  }
  PQfinish(connection);
  return fault;
}

class PostgresPlace final : public StorePlace {
 public:
  PostgresPlace(std::string cluster, std::string name)
      : cluster_(std::move(cluster)), name_(std::move(name)) {}
  ~PostgresPlace() override {
    onCluster(cluster_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }
  std::string address() const override {
    // The cluster's address names its own database last.
    return cluster_.substr(0, cluster_.rfind('/') + 1) + name_;
  }
  bool cutConnections() const override {
    // Success only means the statement ran; how many sessions were ended is not checked.
    return onCluster(cluster_,
                     "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1",
                     {name_})
        .empty();
  }
  std::string sql(const std::string& statement) const override {
    return onCluster(address(), statement);
  }

 private:
  std::string cluster_;
  std::string name_;
};

// The shared cluster's address, as tests/postgres_cluster wrote it.
std::string clusterAddress() {
  std::ifstream file(PAKUPAKU_POSTGRES_STATE "/address");
  std::string address;
  // With no file, the address stays empty, which kPostgresStore takes as no cluster running.
  std::getline(file, address);
  return address;
}

}  // namespace

const StoreKind kSqliteStore{
    "SQLite", true, [](const std::string& folder, std::string&) -> std::unique_ptr<StorePlace> {
      return std::make_unique<SqlitePlace>(folder + "/ranking.db");
    }};

const StoreKind kPostgresStore{
    "PostgreSQL", false, [](const std::string&, std::string& why) -> std::unique_ptr<StorePlace> {
      const std::string cluster = clusterAddress();
      if (cluster.empty()) {
        why =
            "no PostgreSQL cluster is running for the tests: PostgreSQL is not installed, or "
            "the tests were not started by ctest (tools/test), whose first step starts one "
            "(tests/postgres_cluster start " PAKUPAKU_POSTGRES_STATE ")";
        return nullptr;
      }
      // A name no other test process takes at the same time.
      static std::atomic<int> made = 0;
      // The pid separates test processes and the counter separates places within one, e.g.
      // ranking_4242_2 for the third.
      const std::string name = "ranking_" + std::to_string(getpid()) + "_" + std::to_string(made++);
      const std::string fault = onCluster(cluster, "CREATE DATABASE " + name);
      if (!fault.empty()) throw std::runtime_error("the test's database cannot be made: " + fault);
      return std::make_unique<PostgresPlace>(cluster, name);
    }};

}  // namespace pakupaku::support
