#include "database.h"

#include "messages.h"
#include "epoch.h"

namespace respbuild {

void fail_on_several_rows() { throw DatabaseFailure{db::messages::too_many_rows()}; }

Database::Database(db::Session& session) : session_(session), shared_rows_(std::make_unique<SharedRows>()) {}

Database::~Database() = default;

bool Database::find(std::string_view statement, std::initializer_list<db::Bind> binds) {
  db::Outcome outcome = session_.execute(statement, std::span<const db::Bind>(binds.begin(), binds.size()));
  if (outcome.failed()) throw DatabaseFailure{outcome.message};
  return outcome.code == db::Code::ok;
}

void Database::each_row(std::string_view statement, std::initializer_list<db::Bind> inputs,
                        std::initializer_list<db::Bind> outputs, const std::function<void()>& each) {
  db::Outcome outcome;
  auto cursor = session_.open(statement, std::span<const db::Bind>(inputs.begin(), inputs.size()), outcome);
  if (!cursor || outcome.failed()) throw DatabaseFailure{outcome.message};
  const std::span<const db::Bind> targets(outputs.begin(), outputs.size());
  for (;;) {
    outcome = cursor->fetch(targets);
    if (outcome.failed()) throw DatabaseFailure{outcome.message};
    if (outcome.code == db::Code::no_row) return;
    each();
  }
}

std::string Database::unit_name(std::int32_t id) {
  if (auto found = unit_names_.find(id); found != unit_names_.end()) return found->second;
  std::string name;
  if (!find("select name into :b0  from D_Unit where id=:b1", {db::bind(name), db::bind(id)}))
    name = "unit " + std::to_string(id);
  unit_names_.emplace(id, name);
  return name;
}

}  // namespace respbuild
