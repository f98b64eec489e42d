#pragma once
// Unit identifiers: the id of the D_Unit row that carries a name, created when
// there is none. No loader needs a unit to exist beforehand.

#include <cstdint>
#include <map>
#include <string>

#include "run.h"

namespace respdb {

// The names the programs fix themselves.
enum class FixedUnit { V, COUNTS, A };

// The unit identifiers of one run. A name is found or created once per run;
// its identifier is remembered, so the many stages of a large file do not
// wait for the same look-up each time.
class UnitIds {
 public:
  std::int32_t get(Run& run, FixedUnit unit);
  // A name read from a table file (at most 31 characters), passed as written.
  std::int32_t get(Run& run, std::string& units);

 private:
  std::map<std::string, std::int32_t> known_;
};

}  // namespace respdb
