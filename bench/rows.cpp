/*
 * Reads table rows out of SQLite databases into an in-memory snapshot and inserts such a snapshot
 * back under a clock. Columns are looked up in the schema first, and that one list drives both the
 * SELECT and, later, the INSERT, so a value's position in its row ties it to its column.
 * Connections and statements are owned by smart pointers, and a failed open, prepare, row step or
 * exec is thrown as a runtime_error carrying SQLite's message. Each public function that takes a
 * database path opens its own connection and closes it before returning.
 */
#include "rows.h"

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace bench {
namespace {

// sqlite3_close_v2 puts off the real close while statements are still unfinalized, so a statement
// outliving this handle delays the close instead of making it fail.
struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct Finalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// The message is copied into the exception before unwinding closes the connection that owns it.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

Database open(const std::filesystem::path& path, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the error text and must be closed;
    // the holder does that as the exception leaves.
    Database holder(db);
    fail(db, "cannot open " + path.string());
  }
  return Database(db);
}

Statement prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) fail(db, sql);
  return Statement(s);
}

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, sql);
}

// Generated columns are computed on insert and cannot be given.
std::vector<std::string> stored_columns(sqlite3* db, const std::string& table) {
  Statement info = prepare(db, "SELECT name, hidden FROM pragma_table_xinfo('" + table + "')");
  std::vector<std::string> columns;
  while (sqlite3_step(info.get()) == SQLITE_ROW)
    if (sqlite3_column_int(info.get(), 1) == 0)
      columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0)));
  if (columns.empty()) throw std::runtime_error("no table " + table);
  return columns;
}

// SQLite types belong to values, not columns, so the type is asked for in every row.
Value column_value(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(s, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(s, i);
    case SQLITE_NULL:
      return std::monostate{};
    default:
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
  }
}

// Parameters count from 1. Text is bound without a copy, so `v` must stay alive and unchanged
// until the statement has been stepped.
int bind_value(sqlite3_stmt* s, int n, const Value& v) {
  if (auto i = std::get_if<std::int64_t>(&v)) return sqlite3_bind_int64(s, n, *i);
  if (auto d = std::get_if<double>(&v)) return sqlite3_bind_double(s, n, *d);
  if (auto t = std::get_if<std::string>(&v)) return sqlite3_bind_text(s, n, t->data(), int(t->size()), SQLITE_STATIC);
  return sqlite3_bind_null(s, n);
}

// Three "?" joined by ", " give "?, ?, ?"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& words, const std::string& between) {
  std::string text;
  for (const auto& w : words) text += (text.empty() ? "" : between) + w;
  return text;
}

}  // namespace

std::size_t row_count(const Snapshot& snapshot) {
  std::size_t n = 0;
  for (const auto& t : snapshot) n += t.rows.size();
  return n;
}

namespace {

// The rows of each table that `query` selects from it; `query` makes the
// statement from the table's name and its column list.
template <typename Query>
Snapshot read_rows(sqlite3* db, const std::vector<std::string>& tables, Query query) {
  Snapshot snapshot;
  for (const std::string& table : tables) {
    TableRows t{table, stored_columns(db, table), {}};
    Statement select = prepare(db, query(table, joined(t.columns, ", ")));
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
      Row row;
      for (int i = 0; i < static_cast<int>(t.columns.size()); ++i) row.push_back(column_value(select.get(), i));
      t.rows.push_back(std::move(row));
    }
    // The loop also ends on an error, and only SQLITE_DONE means that the table was read to its
    // end.
    if (rc != SQLITE_DONE) fail(db, "reading " + table);
    snapshot.push_back(std::move(t));
  }
  return snapshot;
}

}  // namespace

Snapshot read_sqlite(const std::filesystem::path& path, const std::vector<std::string>& tables) {
  Database db = open(path, SQLITE_OPEN_READONLY);
  return read_rows(db.get(), tables,
                   [](const std::string& table, const std::string& columns) {
                     return "SELECT " + columns + " FROM " + table;
                   });
}

Snapshot read_sqlite_added(const std::filesystem::path& path, const std::filesystem::path& before,
                           const std::vector<std::string>& tables) {
  Database db = open(path, SQLITE_OPEN_READONLY);
  Statement attach = prepare(db.get(), "ATTACH DATABASE ? AS before");
  sqlite3_bind_text(attach.get(), 1, before.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(attach.get()) != SQLITE_DONE) fail(db.get(), "attaching " + before.string());
  return read_rows(db.get(), tables, [](const std::string& table, const std::string& columns) {
    // EXCEPT treats NULLs as equal, so an unchanged row with NULLs is left out, while a row
    // changed since the copy counts as added. Identical result rows collapse into one.
    return "SELECT " + columns + " FROM main." + table + " EXCEPT SELECT " + columns + " FROM before." + table;
  });
}

void copy_sqlite(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::filesystem::path source = from.string() + suffix, target = to.string() + suffix;
    // The target goes even when there is no source, since a leftover -wal or -shm must not be
    // paired with the new database file.
    std::filesystem::remove(target);
    if (std::filesystem::exists(source)) std::filesystem::copy_file(source, target);
  }
}

std::vector<std::int64_t> count_sqlite(const std::filesystem::path& path, const std::vector<std::string>& tables) {
  Database db = open(path, SQLITE_OPEN_READONLY);
  std::vector<std::int64_t> counts;
  for (const std::string& table : tables) {
    Statement count = prepare(db.get(), "SELECT count(*) FROM " + table);
    if (sqlite3_step(count.get()) != SQLITE_ROW) fail(db.get(), "counting " + table);
    counts.push_back(sqlite3_column_int64(count.get(), 0));
  }
  return counts;
}

void empty_sqlite(const std::filesystem::path& path, const std::vector<std::string>& tables) {
  Database db = open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  std::string sql = "PRAGMA foreign_keys = ON; BEGIN IMMEDIATE;";
  for (const std::string& table : tables) sql += " DELETE FROM " + table + ";";
  exec(db.get(), (sql + " COMMIT;").c_str());
}

double insert_sqlite(const std::filesystem::path& path, const Snapshot& snapshot) {
  Database db = open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  // Both settings must precede BEGIN, and they stay outside the timed span.
  exec(db.get(), "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;");
  const auto start = std::chrono::steady_clock::now();
  exec(db.get(), "BEGIN IMMEDIATE");
  for (const TableRows& t : snapshot) {
    const std::string marks = joined(std::vector<std::string>(t.columns.size(), "?"), ", ");
    // Scoped to the loop body, so each statement is finalized before the connection is reset below
    // and that close really takes place within the timed span.
    Statement insert =
        prepare(db.get(), "INSERT INTO " + t.table + " (" + joined(t.columns, ", ") + ") VALUES (" + marks + ")");
    for (const Row& row : t.rows) {
      for (std::size_t i = 0; i < row.size(); ++i)
        if (bind_value(insert.get(), int(i) + 1, row[i]) != SQLITE_OK) fail(db.get(), "binding " + t.table);
      if (sqlite3_step(insert.get()) != SQLITE_DONE) fail(db.get(), "inserting into " + t.table);
      // Reset readies the statement for its next row but keeps the old bindings; each row
      // overwrites them by binding all its values.
      sqlite3_reset(insert.get());
    }
  }
  exec(db.get(), "COMMIT");
  // A loader's run ends by closing its connection, and the last connection to
  // close writes the write-ahead log back into the database file: work the
  // committed rows cost, which the raw insert's clock takes in too.
  db.reset();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
