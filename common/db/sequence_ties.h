#pragma once
// The rows of one record are tied together by the value that the record's
// first insert draws from a sequence (nextval); its other rows name that value
// through currval. When the statement that draws the value fails, no stored
// row carries the value (or, had the failure come before the draw, currval
// would still name the record before): a statement that names it through
// currval would store a row under nothing, or under another record. Such a
// statement is refused without running, until the sequence is drawn again by
// a statement that succeeds.
//
// Where the column that takes the value is a foreign key (a board under its
// datalogger), the refusal is reported as the database reports a missing
// parent key. Where it is not (the stages of a sensor component's response
// sequence, which the component refers to, not the other way round), the row
// is dropped quietly: the report of the refused record stands for it. A row
// tied to a row that was dropped quietly is dropped quietly too. A SELECT …
// INTO that reads the value back is refused as if the value had never been
// drawn, and reported; its outputs are emptied (zero, empty text), so that a
// statement bound to them afterwards names no record either.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "bind.h"
#include "outcome.h"
#include "session.h"
#include "statement.h"

namespace respdb::db {

// "table.column", lower case, for every column that is part of a foreign key.
using ForeignKeyColumns = std::set<std::string>;

// From rows of (table, column) as the backend's catalogue lists them.
ForeignKeyColumns foreign_key_columns(const std::vector<TextRow>& rows);

// Empties the outputs of a refused statement.
void forget_outputs(const Translation& statement, std::span<const Bind> binds);

class SequenceTies {
 public:
  // The outcome of a statement that must not run; nullopt when it may.
  std::optional<Outcome> refusal(const Translation& statement, const ForeignKeyColumns& keys) const;
  // The outcome of a statement (or, where it is not known yet, the one it is
  // expected to have), in the order the statements run.
  void record(const Translation& statement, const Outcome& outcome);

 private:
  enum class Broken { reported, quietly };
  // The sequences whose current value no stored row of this run carries.
  std::map<std::string, Broken> broken_;
};

}  // namespace respdb::db
