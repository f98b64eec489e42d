#include "epoch.h"

#include "db/messages.h"
#include "db/statement.h"

namespace siteload {
namespace {

void refuse(respdb::Run& run, std::string_view statement) {
  run.refuse(db::Outcome::failure(db::messages::foreign_key_violation(db::translate(statement, db::Dialect::sqlite))));
}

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

}  // namespace siteload
