#include "epoch.h"

#include <map>

#include "db/messages.h"
#include "db/statement.h"

namespace siteload {
namespace {

// How the database refuses a row without its parent. It depends on the
// statement text alone, which is a literal of its call site: made once per
// text, not for every row sent under a parent.
const db::Outcome& refusal(std::string_view statement) {
  static std::map<const char*, db::Outcome> made;
  auto [found, fresh] = made.try_emplace(statement.data());
  if (fresh)
    found->second =
        db::Outcome::failure(db::messages::foreign_key_violation(db::translate(statement, db::Dialect::sqlite)));
  return found->second;
}

void refuse(respdb::Run& run, std::string_view statement) { run.refuse(refusal(statement)); }

}  // namespace

ParentRow::ParentRow(respdb::Run& run, bool parent_stored, std::string_view statement,
                     std::initializer_list<db::Bind> binds) {
  if (parent_stored) {
    number_ = run.modify(statement, binds);
  } else {
    refuse(run, statement);
    stored_ = false;
  }
}

bool ParentRow::stored(respdb::Run& run) {
  if (!stored_) stored_ = !run.failed_since(number_);
  return *stored_;
}

bool insert_child(respdb::Run& run, bool parent_stored, std::string_view statement,
                  std::initializer_list<db::Bind> binds) {
  if (parent_stored)
    run.modify(statement, binds);
  else
    refuse(run, statement);
  return parent_stored;
}

void insert_under(respdb::Run& run, const ParentRow& parent, std::string_view statement,
                  std::initializer_list<db::Bind> binds) {
  if (const std::optional<bool> stored = parent.known())
    insert_child(run, *stored, statement, binds);
  else
    run.modify_under(parent.number(), refusal(statement), statement, binds);
}

}  // namespace siteload
