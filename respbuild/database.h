#pragma once
// The generator only reads. Every statement's result is examined here: a
// failed statement ends the run (nothing is written), a look-up reports
// whether it found its row.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "db/session.h"

namespace respbuild {

namespace db = respdb::db;

// A statement failed; the run ends with status 1 and writes nothing.
struct DatabaseFailure {
  std::string message;
};

class Database {
 public:
  explicit Database(db::Session& session) : session_(session) {}

  // A single-row SELECT … INTO; false when there is no such row.
  bool find(std::string_view statement, std::initializer_list<db::Bind> binds);

  // A query: `each` runs after every fetched row, with the outputs filled.
  void each_row(std::string_view statement, std::initializer_list<db::Bind> inputs,
                std::initializer_list<db::Bind> outputs, const std::function<void()>& each);

  // The name of a unit identifier; "unit N" when D_Unit has no such row.
  std::string unit_name(std::int32_t id);

 private:
  db::Session& session_;
  std::map<std::int32_t, std::string> unit_names_;
};

}  // namespace respbuild
