#pragma once
// libpq is loaded when the first PostgreSQL session connects, not at the
// start of every program (see libpq_on_demand.cpp).

#include <string>

namespace respdb::db {

// Loads libpq; false, with the reason, where it cannot be loaded.
bool load_libpq(std::string& reason);

}  // namespace respdb::db
