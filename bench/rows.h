#pragma once
// The rows a loader run wrote, held in memory so that the raw insert limit can
// be measured on exactly the same rows.

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace bench {

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;  // monostate: NULL
using Row = std::vector<Value>;

struct TableRows {
  std::string table;
  std::vector<std::string> columns;  // stored columns only, generated ones left out
  std::vector<Row> rows;
};

// Tables in an order that inserts parents before their children.
using Snapshot = std::vector<TableRows>;

std::size_t row_count(const Snapshot& snapshot);

// Every stored row of `tables` in the SQLite database at `path`, in key order.
Snapshot read_sqlite(const std::filesystem::path& path, const std::vector<std::string>& tables);

// The rows of `tables` in the SQLite database at `path` that the database at
// `before` (a copy of it taken earlier) does not hold: what a run added.
Snapshot read_sqlite_added(const std::filesystem::path& path, const std::filesystem::path& before,
                           const std::vector<std::string>& tables);

// Copies the SQLite database at `from` (with its journal files, if any) to `to`.
void copy_sqlite(const std::filesystem::path& from, const std::filesystem::path& to);

// The number of rows in each table, in the order given.
std::vector<std::int64_t> count_sqlite(const std::filesystem::path& path, const std::vector<std::string>& tables);

// Deletes every row of `tables` in the SQLite database at `path`, children
// first, in one transaction.
void empty_sqlite(const std::filesystem::path& path, const std::vector<std::string>& tables);

// The raw insert limit on SQLite: the rows inserted into the database at
// `path` (holding the schema, and nothing in these tables) with one prepared
// INSERT per table in one transaction, on a connection set up as the loaders
// set theirs up. Returns the seconds from BEGIN to the connection's close,
// which writes the write-ahead log back into the database file as the close
// at a loader's end does.
double insert_sqlite(const std::filesystem::path& path, const Snapshot& snapshot);

}  // namespace bench
