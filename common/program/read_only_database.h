#pragma once
// The database as the programs that only read it see it (epochrun,
// respbuild, respserve). Every statement's result is examined here: a failed
// statement ends the reading with DatabaseFailure, which the program reports
// in its own form; a look-up says whether it found its row.

#include <functional>
#include <initializer_list>
#include <string_view>

#include "session.h"

namespace respdb {

// A statement failed: what the database said. Nothing the reading made is
// to be used.
struct DatabaseFailure {
  db::Outcome outcome;
};

class ReadOnlyDatabase {
 public:
  explicit ReadOnlyDatabase(db::Session& session) : session_(session) {}

  // A single-row SELECT … INTO; false when there is no such row.
  bool find(std::string_view statement, std::initializer_list<db::Bind> binds);

  // A query: `each` runs after every fetched row, with the outputs filled.
  void each_row(std::string_view statement, std::initializer_list<db::Bind> inputs,
                std::initializer_list<db::Bind> outputs, const std::function<void()>& each);

  db::Session& session() { return session_; }

 private:
  db::Session& session_;
};

// A look-up of a row by key found several: the failure the database gives
// for a SELECT … INTO of more than one row.
[[noreturn]] void fail_on_several_rows();

}  // namespace respdb
