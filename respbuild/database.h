#pragma once
// The generator only reads: the read-only database (read_only_database.h),
// with the answers it keeps once read because many channels of an epoch
// share them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "read_only_database.h"

namespace respbuild {

namespace db = respdb::db;


struct SharedRows;  // epoch.h

class Database : public respdb::ReadOnlyDatabase {
 public:
  explicit Database(db::Session& session);
  ~Database();

  // The name of a unit identifier; "unit N" when D_Unit has no such row.
  std::string unit_name(std::int32_t id);

  // What many channels of an epoch share, kept once read: their filter
  // sequences and response sequences.
  SharedRows& shared_rows() { return *shared_rows_; }

 private:
  std::map<std::int32_t, std::string> unit_names_;
  std::unique_ptr<SharedRows> shared_rows_;
};

}  // namespace respbuild
