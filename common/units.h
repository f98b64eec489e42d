#pragma once
// Unit identifiers: the id of the D_Unit row that carries a name, created when
// there is none. No loader needs a unit to exist beforehand.

#include <cstdint>
#include <string>

#include "run.h"

namespace respdb {

// The names the programs fix themselves.
enum class FixedUnit { V, COUNTS, A };

std::int32_t get_unit_id(Run& run, FixedUnit unit);
// A name read from a table file (at most 31 characters), passed as written.
std::int32_t get_unit_id(Run& run, std::string& units);

}  // namespace respdb
