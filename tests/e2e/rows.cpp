// e2e_rows: runs the queries of a scenario's rows file against a database and
// prints the rows file as that database would have it.
//
//   e2e_rows CONNECT ROWS_FILE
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
};

class SqliteDatabase : public Database {
 public:
  explicit SqliteDatabase(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path + ": " + sqlite3_errmsg(db_));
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

 private:
  // Type oids of the pg_type catalogue.
  static constexpr Oid float4_oid = 700, float8_oid = 701, numeric_oid = 1700, timestamp_oid = 1114,
                      timestamptz_oid = 1184, date_oid = 1082;

  static std::string value(PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) return "NULL";
    std::string text = PQgetvalue(result, row, column);
    switch (PQftype(result, column)) {
      case float4_oid:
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

std::unique_ptr<Database> open_database(const std::string& connect) {
  if (connect.rfind("sqlite:", 0) == 0) return std::make_unique<SqliteDatabase>(connect.substr(7));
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
    const std::unique_ptr<Database> db = open_database(connect);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--dump") return dump(argv[2]);
  if (argc != 3) {
    std::cerr << "usage: e2e_rows CONNECT ROWS_FILE | e2e_rows --dump CONNECT\n";
    return 2;
  }
  const std::string connect = argv[1];
  std::ifstream file(argv[2]);
  if (!file) {
    std::cerr << "e2e_rows: cannot read " << argv[2] << "\n";
    return 2;
  }
  int failures = 0;
  try {
    const std::unique_ptr<Database> db = open_database(connect);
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
      if (!db->query(line.substr(2), rows, error)) {
        std::cout << "ERROR: " << error << "\n";
        ++failures;
      }
      for (const Row& row : rows) std::cout << joined(row) << "\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "e2e_rows: " << e.what() << "\n";
    return 1;
  }
  return failures ? 1 : 0;
}
