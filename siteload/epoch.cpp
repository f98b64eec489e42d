#include "epoch.h"

#include "db/messages.h"
#include "db/statement.h"

namespace siteload {
namespace {

void refuse(respdb::Run& run, std::string_view statement) {
  run.refuse(db::Outcome::failure(db::messages::foreign_key_violation(db::translate(statement, db::Dialect::sqlite))));
}

}  // namespace

bool insert_parent(respdb::Run& run, bool parent_stored, std::string_view statement,
                   std::initializer_list<db::Bind> binds) {
  if (!parent_stored) {
    refuse(run, statement);
    return false;
  }
  return run.select(statement, binds) == db::Code::ok;
}

void insert_child(respdb::Run& run, bool parent_stored, std::string_view statement,
                  std::initializer_list<db::Bind> binds) {
  if (parent_stored)
    run.modify(statement, binds);
  else
    refuse(run, statement);
}

}  // namespace siteload
