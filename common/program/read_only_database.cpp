/*
 * Runs look-ups and queries on a session and turns each failed outcome into a thrown
 * DatabaseFailure, so callers deal only with rows found or not found.
 */
#include "read_only_database.h"

#include <span>

#include "messages.h"

namespace respdb {
namespace {

void check(const db::Outcome& outcome) {
  if (outcome.failed()) throw DatabaseFailure{outcome};
}

}  // namespace

bool ReadOnlyDatabase::find(std::string_view statement, std::initializer_list<db::Bind> binds) {
  const db::Outcome outcome = session_.execute(statement, std::span<const db::Bind>(binds.begin(), binds.size()));
  check(outcome);
  // A missing row is not a failure: it passes check and comes back as false.
  return outcome.code == db::Code::ok;
}

void ReadOnlyDatabase::each_row(std::string_view statement, std::initializer_list<db::Bind> inputs,
                                std::initializer_list<db::Bind> outputs, const std::function<void()>& each) {
  db::Outcome outcome;
  auto cursor = session_.open(statement, std::span<const db::Bind>(inputs.begin(), inputs.size()), outcome);
  if (!cursor || outcome.failed()) throw DatabaseFailure{outcome};
  const std::span<const db::Bind> targets(outputs.begin(), outputs.size());
  for (;;) {
    // Each fetch fills the same targets, so a row's values last only until the next one; the
    // callback must copy what it wants to keep.
    outcome = cursor->fetch(targets);
    check(outcome);
    if (outcome.code == db::Code::no_row) return;
    each();
  }
}

void fail_on_several_rows() { throw DatabaseFailure{db::Outcome::failure(db::messages::too_many_rows())}; }

}  // namespace respdb
