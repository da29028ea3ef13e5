/* The least a store can do for an entry: one row of an entry's size inserted
   durably, one transaction each, N times in a row, each insert timed.

     insert_floor sqlite FILE COUNT BYTES
       a new SQLite file in write-ahead-log mode with synchronous = FULL, as
       the ranking's store opens its file;
     insert_floor postgres CONNINFO COUNT BYTES
       a table of its own in the database CONNINFO names (made there, so
       not there before, and dropped at the end), each insert its own transaction, committed as
       the cluster is set to commit.

   BYTES is the size of the record each row carries (the rest of the row is
   a name, a score and a password, as an entry's). Prints one line:
     floor COUNT inserts: median US us, p99 US us, TOTAL s
   The PostgreSQL half is built only when HAVE_LIBPQ is defined. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#ifdef HAVE_LIBPQ
#include <libpq-fe.h>
#endif

static double now_us(void) {
  struct timespec at;
  clock_gettime(CLOCK_MONOTONIC, &at);
  return (double)at.tv_sec * 1e6 + (double)at.tv_nsec / 1e3;
}

static int by_value(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

/* Each row's record differs from the others in its first bytes, as every
   entry's record does. */
static void fill_record(unsigned char *record, size_t bytes, long number) {
  for (size_t at = 0; at < bytes; ++at) record[at] = (unsigned char)('a' + (at * 7 + (size_t)number) % 26);
  snprintf((char *)record, bytes < 24 ? bytes : 24, "%ld:", number);
}

static void print_times(double *took, long count, double total) {
  qsort(took, (size_t)count, sizeof *took, by_value);
  long p99 = count * 99 / 100;
  if (p99 >= count) p99 = count - 1;
  printf("floor %ld inserts: median %.0f us, p99 %.0f us, %.3f s\n", count, took[count / 2],
         took[p99], total / 1e6);
}

static int sqlite_floor(const char *path, long count, size_t bytes, double *took,
                        unsigned char *record) {
  sqlite3 *db;
  if (sqlite3_open(path, &db) != SQLITE_OK) {
    fprintf(stderr, "insert_floor: %s: %s\n", path, sqlite3_errmsg(db));
    return 1;
  }
  const char *setup =
      "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
      "CREATE TABLE floor (id INTEGER PRIMARY KEY, name TEXT NOT NULL, score INTEGER NOT NULL,"
      " password TEXT NOT NULL, record BLOB UNIQUE);";
  char *error = NULL;
  if (sqlite3_exec(db, setup, NULL, NULL, &error) != SQLITE_OK) {
    fprintf(stderr, "insert_floor: %s\n", error);
    sqlite3_free(error);
    sqlite3_close(db);
    return 1;
  }
  sqlite3_stmt *insert;
  if (sqlite3_prepare_v2(db, "INSERT INTO floor (name, score, password, record) VALUES (?, ?, ?, ?)",
                         -1, &insert, NULL) != SQLITE_OK) {
    fprintf(stderr, "insert_floor: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return 1;
  }
  double start = now_us();
  for (long number = 0; number < count; ++number) {
    fill_record(record, bytes, number);
    double before = now_us();
    sqlite3_bind_text(insert, 1, "floor", -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 2, (int)(number % 13 + 10));
    sqlite3_bind_text(insert, 3, "ABCDEFGH", -1, SQLITE_STATIC);
    sqlite3_bind_blob(insert, 4, record, (int)bytes, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) {
      fprintf(stderr, "insert_floor: %s\n", sqlite3_errmsg(db));
      sqlite3_finalize(insert);
      sqlite3_close(db);
      return 1;
    }
    sqlite3_reset(insert);
    took[number] = now_us() - before;
  }
  double total = now_us() - start;
  sqlite3_finalize(insert);
  sqlite3_close(db);
  print_times(took, count, total);
  return 0;
}

#ifdef HAVE_LIBPQ
static int postgres_do(PGconn *db, const char *statement) {
  PGresult *result = PQexec(db, statement);
  int ok = PQresultStatus(result) == PGRES_COMMAND_OK;
  if (!ok) fprintf(stderr, "insert_floor: %s", PQerrorMessage(db));
  PQclear(result);
  return ok;
}

static int postgres_floor(const char *conninfo, long count, size_t bytes, double *took,
                          unsigned char *record) {
  PGconn *db = PQconnectdb(conninfo);
  if (PQstatus(db) != CONNECTION_OK) {
    fprintf(stderr, "insert_floor: %s", PQerrorMessage(db));
    PQfinish(db);
    return 1;
  }
  if (!postgres_do(db, "CREATE TABLE insert_floor (id bigserial PRIMARY KEY, name text NOT NULL,"
                       " score integer NOT NULL, password text NOT NULL, record bytea UNIQUE)")) {
    PQfinish(db);
    return 1;
  }
  PGresult *prepared = PQprepare(db, "insert",
                                 "INSERT INTO insert_floor (name, score, password, record)"
                                 " VALUES ($1, $2, $3, $4)", 4, NULL);
  if (PQresultStatus(prepared) != PGRES_COMMAND_OK) {
    fprintf(stderr, "insert_floor: %s", PQerrorMessage(db));
    PQclear(prepared);
    PQfinish(db);
    return 1;
  }
  PQclear(prepared);
  double start = now_us();
  for (long number = 0; number < count; ++number) {
    fill_record(record, bytes, number);
    char score[16];
    snprintf(score, sizeof score, "%ld", number % 13 + 10);
    const char *values[4] = {"floor", score, "ABCDEFGH", (const char *)record};
    int lengths[4] = {0, 0, 0, (int)bytes};
    int formats[4] = {0, 0, 0, 1};
    double before = now_us();
    PGresult *result = PQexecPrepared(db, "insert", 4, values, lengths, formats, 0);
    int ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    took[number] = now_us() - before;
    if (!ok) {
      fprintf(stderr, "insert_floor: %s", PQerrorMessage(db));
      PQfinish(db);
      return 1;
    }
  }
  double total = now_us() - start;
  postgres_do(db, "DROP TABLE insert_floor");
  PQfinish(db);
  print_times(took, count, total);
  return 0;
}
#endif

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s sqlite FILE|postgres CONNINFO COUNT BYTES\n", argv[0]);
    return 2;
  }
  long count = strtol(argv[3], NULL, 10);
  long bytes = strtol(argv[4], NULL, 10);
  if (count < 1 || bytes < 24) {
    fprintf(stderr, "insert_floor: COUNT must be at least 1 and BYTES at least 24\n");
    return 2;
  }
  double *took = malloc((size_t)count * sizeof *took);
  unsigned char *record = malloc((size_t)bytes);
  if (!took || !record) return 1;
  int status = 2;
  if (strcmp(argv[1], "sqlite") == 0) status = sqlite_floor(argv[2], count, (size_t)bytes, took, record);
#ifdef HAVE_LIBPQ
  else if (strcmp(argv[1], "postgres") == 0)
    status = postgres_floor(argv[2], count, (size_t)bytes, took, record);
#endif
  else
    fprintf(stderr, "insert_floor: no store %s in this build\n", argv[1]);
  free(took);
  free(record);
  return status;
}
