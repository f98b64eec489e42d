#pragma once
// The generator only reads. Every statement's result is examined here: a
// failed statement ends the run (nothing is written), a look-up reports
// whether it found its row.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "session.h"

namespace respbuild {

namespace db = respdb::db;

struct SharedRows;  // epoch.h

// A statement failed; the run ends with status 1 and writes nothing.
struct DatabaseFailure {
  std::string message;
};

// A look-up of a row by key found several.
[[noreturn]] void fail_on_several_rows();

class Database {
 public:
  explicit Database(db::Session& session);
  ~Database();

  // A single-row SELECT … INTO; false when there is no such row.
  bool find(std::string_view statement, std::initializer_list<db::Bind> binds);

  // A query: `each` runs after every fetched row, with the outputs filled.
  void each_row(std::string_view statement, std::initializer_list<db::Bind> inputs,
                std::initializer_list<db::Bind> outputs, const std::function<void()>& each);

  // The name of a unit identifier; "unit N" when D_Unit has no such row.
  std::string unit_name(std::int32_t id);

  // What many channels of an epoch share, kept once read: their filter
  // sequences and response sequences.
  SharedRows& shared_rows() { return *shared_rows_; }

 private:
  db::Session& session_;
  std::map<std::int32_t, std::string> unit_names_;
  std::unique_ptr<SharedRows> shared_rows_;
};

}  // namespace respbuild
