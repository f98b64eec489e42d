#pragma once
// The database a test of the frame's pieces runs on: a SQLite file in the
// test's directory, or the PostgreSQL test server named by
// RESPDB_TEST_PG_CONNECT, whose alias is empty without one (the test skips
// itself then). The session may create the database and takes no write lock.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "session.h"

namespace respdb::testing {

inline std::string environment(const char* name, const char* otherwise = "") {
  const char* value = std::getenv(name);
  return value ? value : otherwise;
}

inline db::ConnectOptions test_database(const std::string& backend, const std::filesystem::path& directory) {
  db::ConnectOptions options;
  if (backend == "sqlite") {
    options.alias = "sqlite:" + (directory / "respdb.db").string();
  } else {
    options.alias = environment("RESPDB_TEST_PG_CONNECT");
    options.user = environment("RESPDB_USER", "vadrodba");
    options.password = environment("RESPDB_TEST_PG_PASSWORD");
  }
  options.write_lock = false;
  options.create = true;
  return options;
}

}  // namespace respdb::testing
