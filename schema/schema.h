#pragma once
// The schema scripts, built into the programs that create a database.

#include <string_view>

namespace respdb::schema {

extern const std::string_view sqlite;
extern const std::string_view postgresql;
// The reference rows a new database starts with (D_Format), for either backend.
extern const std::string_view formats;

}  // namespace respdb::schema
