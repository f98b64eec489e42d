#include "db/session.h"

#include <stdexcept>
#include <string>

namespace respdb::db {
namespace {

// A call site that passes another number of binds than its text holds is a
// fault of the program, not of the data.
void check_bind_count(const Translation& t, std::size_t given) {
  if (given != t.occurrences)
    throw std::logic_error("statement takes " + std::to_string(t.occurrences) + " binds, given " +
                           std::to_string(given) + ": " + t.sql);
}

}  // namespace

Session::~Session() = default;

Session::Statement* Session::statement(std::string_view text, Outcome& failure) {
  auto found = statements_.find(text);
  if (found != statements_.end()) return found->second.get();
  std::unique_ptr<Statement> made = make_statement(text, failure);
  if (!made) return nullptr;
  return statements_.emplace(std::string(text), std::move(made)).first->second.get();
}

void Session::send(std::string_view text, std::span<const Bind> binds) {
  Outcome failure;
  Statement* s = statement(text, failure);
  if (!s) return complete(failure);
  if (s->translation.kind != StatementKind::modify) return complete(execute(text, binds));
  check_bind_count(s->translation, binds.size());
  send_modify(*s, binds);
}

Outcome Session::execute(std::string_view text, std::span<const Bind> binds) {
  Outcome failure;
  Statement* s = statement(text, failure);
  if (!s) return failure;
  switch (s->translation.kind) {
    case StatementKind::commit_release:
      return commit();
    case StatementKind::rollback_release:
      return rollback();
    case StatementKind::query:
      throw std::logic_error("a query runs through a cursor: " + std::string(text));
    default:
      break;
  }
  check_bind_count(s->translation, binds.size());
  return run(*s, binds);
}

std::unique_ptr<Cursor> Session::open(std::string_view text, std::span<const Bind> binds, Outcome& outcome) {
  Statement* s = statement(text, outcome);
  if (!s) return nullptr;
  if (s->translation.kind != StatementKind::query) throw std::logic_error("not a query: " + std::string(text));
  check_bind_count(s->translation, binds.size());
  return open_query(*s, binds, outcome);
}

}  // namespace respdb::db
