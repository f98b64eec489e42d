#include "session.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "messages.h"

namespace respdb::db {
namespace {

// A call site that passes another number of binds than its text holds is a
// fault of the program, not of the data.
void check_bind_count(const Translation& t, std::size_t given) {
  // Checked before the binds reach the backend, so a mismatch throws instead of becoming an
  // Outcome.
  if (given != t.occurrences)
    throw std::logic_error("statement takes " + std::to_string(t.occurrences) + " binds, given " +
                           std::to_string(given) + ": " + t.sql);
}

}  // namespace

Session::~Session() = default;

// Looks first in a small table indexed by the text's address, then in statements_ by content.
// Dropping three address bits puts texts at 4096 and 4104 in neighbouring slots, 512 and 513
// before the modulo. A text that fails to translate is not stored, so it is tried again next time.
Session::Statement* Session::statement(std::string_view text, Outcome& failure) {
  Recent& recent = recent_[(reinterpret_cast<std::uintptr_t>(text.data()) >> 3) % recent_.size()];
  // The same address may later hold another text, so the content is compared as well.
  if (recent.text == text.data() && recent.key && *recent.key == text) return recent.statement;
  auto found = statements_.find(text);
  if (found == statements_.end()) {
    std::unique_ptr<Statement> made = make_statement(text, failure);
    if (!made) return nullptr;
    found = statements_.emplace(std::string(text), std::move(made)).first;
  }
  // The slot points into statements_, so an entry's key and statement must stay where they are
  // while the slot refers to them.
  recent = {text.data(), &found->first, found->second.get()};
  return found->second.get();
}

void Session::send(std::string_view text, std::span<const Bind> binds) {
  ++sent_;
  Outcome failure;
  Statement* s = statement(text, failure);
  if (!s) return complete(failure);
  // Other kinds run at once through execute, and their result is completed like that of a sent
  // row.
  if (s->translation.kind != StatementKind::modify) return complete(execute(text, binds));
  check_bind_count(s->translation, binds.size());
  send_modify(*s, binds);
}

void Session::send_under(std::uint64_t parent, std::string_view text, std::span<const Bind> binds) {
  Outcome failure;
  if (parent >= completed_) {
    Statement* s = statement(text, failure);
    if (s && s->translation.kind == StatementKind::modify) {
      ++sent_;
      check_bind_count(s->translation, binds.size());
      return send_modify_under(*s, binds, parent);
    }
    // Not a row the backend sends: judged once the parent's outcome is known.
    sync();
  }
  if (!completed_failed(parent)) return send(text, binds);
  // Statements complete in the order sent: those still in flight come first.
  sync();
  ++sent_;
  Statement* s = statement(text, failure);
  complete(s ? refused_without_parent(s->translation) : failure);
}

void Session::send_modify_under(Statement& statement, std::span<const Bind> binds, std::uint64_t parent) {
  sync();
  if (completed_failed(parent))
    complete(refused_without_parent(statement.translation));
  else
    send_modify(statement, binds);
}

Outcome Session::refused_without_parent(const Translation& statement) {
  return Outcome::failure(messages::foreign_key_violation(statement));
}

bool Session::completed_failed(std::uint64_t sent) const {
  // The binary search needs failed_ in ascending order.
  return std::binary_search(failed_.begin(), failed_.end(), sent);
}

// Both vectors keep the positions of queries. If the second of three fails to translate, its
// statement is null, outcomes[1] keeps that failure and ran[1] is ignored.
std::vector<Outcome> Session::execute_together(std::span<const Query> queries) {
  std::vector<Statement*> statements;
  std::vector<Outcome> outcomes(queries.size());
  for (std::size_t i = 0; i < queries.size(); ++i) {
    Statement* s = statement(queries[i].text, outcomes[i]);
    if (s && s->translation.kind != StatementKind::select_into)
      throw std::logic_error("not a SELECT … INTO: " + std::string(queries[i].text));
    if (s) check_bind_count(s->translation, queries[i].binds.size());
    statements.push_back(s);
  }
  std::vector<Outcome> ran = run_together(statements, queries);
  for (std::size_t i = 0; i < queries.size(); ++i)
    if (statements[i]) outcomes[i] = std::move(ran[i]);
  return outcomes;
}

// Runs the queries one after another, leaving a default outcome where the statement is null.
std::vector<Outcome> Session::run_together(std::span<Statement* const> statements, std::span<const Query> queries) {
  std::vector<Outcome> outcomes(queries.size());
  for (std::size_t i = 0; i < queries.size(); ++i)
    if (statements[i]) outcomes[i] = run(*statements[i], queries[i].binds);
  return outcomes;
}

Outcome Session::execute(std::string_view text, std::span<const Bind> binds) {
  Outcome failure;
  Statement* s = statement(text, failure);
  if (!s) return failure;
  // Commit and rollback return before the bind check, so binds given with them are ignored.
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
