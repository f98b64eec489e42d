/*
 * Looks up unit names, keeping each answer for the life of the Database so that an identifier is
 * queried once however many stages and channels name it.
 */
#include "database.h"

#include "epoch.h"

namespace respbuild {

Database::Database(db::Session& session)
    : respdb::ReadOnlyDatabase(session), shared_rows_(std::make_unique<SharedRows>()) {}

// Defined here, where epoch.h makes SharedRows a complete type, as its unique_ptr needs in order
// to delete it.
Database::~Database() = default;

std::string Database::unit_name(std::int32_t id) {
  if (auto found = unit_names_.find(id); found != unit_names_.end()) return found->second;
  std::string name;
  if (!find("select name into :b0  from D_Unit where id=:b1", {db::bind(name), db::bind(id)}))
    name = "unit " + std::to_string(id);
  // The "unit N" fallback is kept too, so an absent row is not queried again.
  unit_names_.emplace(id, name);
  return name;
}

}  // namespace respbuild
