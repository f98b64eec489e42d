#pragma once
// The PostgreSQL side of the benchmark, through libpq alone, so that the raw
// insert limits can be measured whatever state the client's own backend is in.

#include <cstdint>
#include <string>
#include <vector>

#include "rows.h"

struct pg_conn;

namespace bench {

class Postgres {
 public:
  // Connects as the programs do: the connect alias (a URI or a service name),
  // the user and the password. Throws when the server cannot be reached.
  Postgres(const std::string& alias, const std::string& user, const std::string& password);
  ~Postgres();
  Postgres(const Postgres&) = delete;
  Postgres& operator=(const Postgres&) = delete;

  std::string server_version() const;

  // Drops everything in the database and creates the schema afresh: a scratch
  // database only.
  void recreate_schema();

  std::vector<std::int64_t> count(const std::vector<std::string>& tables);
  // Deletes every row of `tables`, children first, in one transaction, and
  // forgets the prepared inserts.
  void empty(const std::vector<std::string>& tables);

  // The same rows in three ways, each in one transaction; the seconds from
  // BEGIN to the end of COMMIT. The rows go in text form, converted beforehand.
  double insert_one_by_one(const Snapshot& snapshot);  // a round trip per row
  double insert_pipelined(const Snapshot& snapshot);   // pipeline mode
  double insert_copy(const Snapshot& snapshot);        // COPY … FROM STDIN

 private:
  void exec(const std::string& sql);
  pg_conn* conn_;
};

}  // namespace bench
