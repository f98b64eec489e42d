// e2e_rows: runs the queries of a scenario's rows file against a database and
// prints the rows file as that database would have it; or, with --sql, runs a
// scenario's SQL script to prepare the database.
//
//   e2e_rows CONNECT ROWS_FILE
//   e2e_rows --sql CONNECT SQL_FILE
//   e2e_rows --dump CONNECT
//
// CONNECT is a connect alias (sqlite:PATH or a PostgreSQL URI; the user and
// password come from RESPDB_USER, default vadrodba, and RESPDB_PASSWORD, as
// for the programs). In the rows file a line "> SQL" is a query and
// the lines after it are its expected result, one row per line, values
// separated by '|'. Blank lines and lines starting with '#' are kept as they
// stand. The output repeats every query and comment line and puts the actual
// result under each query, so a diff of the file and the output shows exactly
// which rows differ.
//
// --dump prints every table of the database: a line "> TABLE" and its rows
// after it, sorted, in the same form. Two dumps of one database compare equal
// exactly when no table has changed (sequences are not tables: on PostgreSQL
// they move on whether a run commits or not).
//
// Values are written the same way on both backends: NULL as NULL, floating
// values with "%g" (a 32-bit float stored in a double column and the same
// float in a real column then read alike), dates as YYYY/MM/DD HH24:MI:SS.

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::string>;

std::string real_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

class Database {
 public:
  virtual ~Database() = default;
  // The rows of `sql`, or false with `error` set.
  virtual bool query(const std::string& sql, std::vector<Row>& rows, std::string& error) = 0;
  // Runs the statements of `script` as one transaction, or returns false with
  // `error` set and nothing of it done.
  virtual bool run_script(const std::string& script, std::string& error) = 0;
};

class SqliteDatabase : public Database {
 public:
  SqliteDatabase(const std::string& path, bool writable) {
    const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path + ": " + sqlite3_errmsg(db_));
    // As the programs have it: parents must exist, and a running program's
    // lock is waited for.
    sqlite3_busy_timeout(db_, 60000);
    sqlite3_exec(db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  }
  ~SqliteDatabase() override { sqlite3_close_v2(db_); }

  bool query(const std::string& sql, std::vector<Row>& rows, std::string& error) override {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return false;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      Row row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) row.push_back(value(statement, c));
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db_);
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
  }

  bool run_script(const std::string& script, std::string& error) override {
    if (!exec("BEGIN IMMEDIATE", error)) return false;
    if (exec(script, error) && exec("COMMIT", error)) return true;
    std::string ignored;
    exec("ROLLBACK", ignored);
    return false;
  }

 private:
  static std::string value(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
      case SQLITE_NULL:
        return "NULL";
      case SQLITE_FLOAT:
        return real_text(sqlite3_column_double(statement, column));
      default:
        return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    }
  }

  bool exec(const std::string& sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
  }

  sqlite3* db_ = nullptr;
};

class PostgresDatabase : public Database {
 public:
  PostgresDatabase(const std::string& uri, const std::string& user, const std::string& password) {
    // Values after dbname override those of the URI.
    const char* keys[] = {"dbname", "user", "password", nullptr};
    const char* values[] = {uri.c_str(), user.c_str(), password.c_str(), nullptr};
    connection_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(connection_) != CONNECTION_OK)
      throw std::runtime_error(std::string("cannot connect: ") + PQerrorMessage(connection_));
  }
  ~PostgresDatabase() override { PQfinish(connection_); }

  bool query(const std::string& sql, std::vector<Row>& rows, std::string& error) override {
    PGresult* result = PQexec(connection_, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
    if (!ok) error = PQresultErrorMessage(result);
    for (int r = 0; ok && r < PQntuples(result); ++r) {
      Row row;
      for (int c = 0; c < PQnfields(result); ++c) row.push_back(value(result, r, c));
      rows.push_back(std::move(row));
    }
    PQclear(result);
    return ok;
  }

  // A text of several statements sent at once runs as one transaction.
  bool run_script(const std::string& script, std::string& error) override {
    PGresult* result = PQexec(connection_, script.c_str());
    const ExecStatusType status = PQresultStatus(result);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
    if (!ok) error = PQresultErrorMessage(result);
    PQclear(result);
    return ok;
  }

 private:
  // Type oids of the pg_type catalogue.
  static constexpr Oid float4_oid = 700, float8_oid = 701, numeric_oid = 1700, timestamp_oid = 1114,
                      timestamptz_oid = 1184, date_oid = 1082;

  static std::string value(PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) return "NULL";
    std::string text = PQgetvalue(result, row, column);
    switch (PQftype(result, column)) {
      case float4_oid:
        // The shortest text of a 32-bit value, read back as that value: read
        // as a double it can round the other way at the sixth digit.
        return real_text(std::strtof(text.c_str(), nullptr));
      case float8_oid:
        return real_text(std::strtod(text.c_str(), nullptr));
      case numeric_oid:
        if (text.find_first_of(".eE") != std::string::npos) return real_text(std::strtod(text.c_str(), nullptr));
        return text;
      case timestamp_oid:
      case timestamptz_oid:
      case date_oid:
        // 2001-02-01 12:30:00 is written 2001/02/01 12:30:00, as the programs bind it.
        for (std::size_t i = 0; i < text.size() && i < 10; ++i)
          if (text[i] == '-') text[i] = '/';
        return text;
      default:
        return text;
    }
  }

  PGconn* connection_ = nullptr;
};

std::string joined(const Row& row) {
  std::string line;
  for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + row[i];
  return line;
}

std::unique_ptr<Database> open_database(const std::string& connect, bool writable) {
  if (connect.rfind("sqlite:", 0) == 0) return std::make_unique<SqliteDatabase>(connect.substr(7), writable);
  const char* user = std::getenv("RESPDB_USER");
  const char* password = std::getenv("RESPDB_PASSWORD");
  return std::make_unique<PostgresDatabase>(connect, user ? user : "vadrodba", password ? password : "");
}

std::vector<Row> rows_of(Database& db, const std::string& sql) {
  std::vector<Row> rows;
  std::string error;
  if (!db.query(sql, rows, error)) throw std::runtime_error(sql + ": " + error);
  return rows;
}

int dump(const std::string& connect) {
  const bool sqlite = connect.rfind("sqlite:", 0) == 0;
  const std::string tables_sql =
      sqlite ? "select name from sqlite_master where type = 'table' order by name"
             : "select table_schema || '.' || table_name from information_schema.tables"
               " where table_type = 'BASE TABLE' and table_schema not in ('pg_catalog', 'information_schema')"
               " order by 1";
  try {
    const std::unique_ptr<Database> db = open_database(connect, false);
    for (const Row& table : rows_of(*db, tables_sql)) {
      std::cout << "> " << table[0] << "\n";
      std::vector<Row> rows = rows_of(*db, "select * from " + table[0]);
      std::sort(rows.begin(), rows.end());
      for (const Row& row : rows) std::cout << joined(row) << "\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "e2e_rows: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

// Prints the rows file with the database's actual rows; the number of failed queries.
int compare_rows(Database& db, std::istream& file) {
  int failures = 0;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') {
      std::cout << line << "\n";
      continue;
    }
    if (line.rfind("> ", 0) != 0) continue;  // an expected row: replaced by the actual ones
    std::cout << line << "\n";
    std::vector<Row> rows;
    std::string error;
    if (!db.query(line.substr(2), rows, error)) {
      std::cout << "ERROR: " << error << "\n";
      ++failures;
    }
    for (const Row& row : rows) std::cout << joined(row) << "\n";
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--dump") return dump(argv[2]);
  const bool sql_mode = argc == 4 && std::string(argv[1]) == "--sql";
  if (argc != 3 && !sql_mode) {
    std::cerr << "usage: e2e_rows CONNECT ROWS_FILE\n       e2e_rows --sql CONNECT SQL_FILE\n"
                 "       e2e_rows --dump CONNECT\n";
    return 2;
  }
  const std::string connect = argv[sql_mode ? 2 : 1];
  const char* path = argv[sql_mode ? 3 : 2];
  std::ifstream file(path);
  if (!file) {
    std::cerr << "e2e_rows: cannot read " << path << "\n";
    return 2;
  }
  try {
    const std::unique_ptr<Database> db = open_database(connect, sql_mode);
    if (!sql_mode) return compare_rows(*db, file) ? 1 : 0;
    const std::string script{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::string error;
    if (db->run_script(script, error)) return 0;
    std::cerr << "e2e_rows: " << path << ": " << error << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "e2e_rows: " << e.what() << "\n";
    return 1;
  }
}
