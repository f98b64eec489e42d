/*
 * Loads one snapshot into PostgreSQL in three ways over a single libpq connection and times each.
 * Every way first turns the snapshot into text cells, before its clock starts, so that conversion
 * stays out of the figure. The two INSERT ways share the prepared statements insert_0, insert_1
 * and so on, numbered by the table's place in the snapshot. These live as long as the session, so
 * they must be deallocated, as recreate_schema does, before another INSERT run on the same
 * connection.
 */
#include "postgres.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "schema.h"

namespace bench {
namespace {

// Statements a pipeline sends before each sync; one batch stays in flight
// while the next is sent.
constexpr std::size_t pipeline_batch = 1000;

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

Result result_of(PGresult* r) { return Result(r, &PQclear); }

// A result's own message is preferred, as it belongs to one statement; without a result, the
// connection's last error is used.
[[noreturn]] void fail(PGconn* conn, const std::string& what, const PGresult* r = nullptr) {
  std::string message = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  throw std::runtime_error(what + ": " + message);
}

void expect(PGconn* conn, const Result& r, ExecStatusType wanted, const std::string& what) {
  if (!r || PQresultStatus(r.get()) != wanted) fail(conn, what, r.get());
}

using Cell = std::optional<std::string>;

// A table's rows as the server reads them in text form.
struct TextTable {
  const TableRows* source;
  // Cells stand in the order of source->columns. An empty optional is NULL, which an empty string
  // is not.
  std::vector<std::vector<Cell>> rows;
};

Cell cell_text(const Value& v) {
  if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&v)) {
    // 17 significant digits bring any finite double back exactly; the longest such text, like
    // -1.7976931348623157e+308, has 24 characters and fits.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", *d);
    return std::string(buffer);
  }
  if (auto t = std::get_if<std::string>(&v)) return *t;
  return std::nullopt;
}

std::vector<TextTable> as_text(const Snapshot& snapshot) {
  std::vector<TextTable> tables;
  for (const TableRows& t : snapshot) {
    TextTable text{&t, {}};
    text.rows.reserve(t.rows.size());
    for (const Row& row : t.rows) {
      std::vector<Cell> cells;
      for (const Value& v : row) cells.push_back(cell_text(v));
      text.rows.push_back(std::move(cells));
    }
    tables.push_back(std::move(text));
  }
  return tables;
}

// Quoted, since some are reserved words in PostgreSQL ("offset"); the schema
// names every column in lower case, as PostgreSQL folds unquoted names.
std::string column_list(const TableRows& t) {
  std::string list;
  for (const auto& c : t.columns) list += (list.empty() ? "\"" : ", \"") + c + "\"";
  return list;
}

std::string insert_text(const TableRows& t) {
  std::string marks;
  for (std::size_t i = 1; i <= t.columns.size(); ++i) marks += (i == 1 ? "$" : ", $") + std::to_string(i);
  return "INSERT INTO " + t.table + " (" + column_list(t) + ") VALUES (" + marks + ")";
}

// The pointers lead into row's strings, so row must stay alive and unchanged until libpq has taken
// the values. A null pointer is how libpq is told of NULL.
std::vector<const char*> parameters(const std::vector<Cell>& row) {
  std::vector<const char*> values;
  for (const Cell& c : row) values.push_back(c ? c->c_str() : nullptr);
  return values;
}

// COPY's text format: tab between columns, \N for NULL, backslash escapes.
std::string copy_data(const TextTable& t) {
  std::string data;
  for (const auto& row : t.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) data += '\t';
      // NULL goes out unescaped, while a stored text of \N gets its backslash doubled, so the two
      // stay distinct.
      if (!row[i]) {
        data += "\\N";
        continue;
      }
      // A raw tab or newline would end the field or the row early: a value of a, tab, b goes out
      // as the four characters a\tb.
      for (char c : *row[i]) {
        switch (c) {
          case '\\': data += "\\\\"; break;
          case '\t': data += "\\t"; break;
          case '\n': data += "\\n"; break;
          case '\r': data += "\\r"; break;
          default: data += c;
        }
      }
    }
    data += '\n';
  }
  return data;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void prepare_inserts(PGconn* conn, const std::vector<TextTable>& tables) {
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const TableRows& t = *tables[i].source;
    auto r = result_of(PQprepare(conn, ("insert_" + std::to_string(i)).c_str(), insert_text(t).c_str(),
                                 static_cast<int>(t.columns.size()), nullptr));
    expect(conn, r, PGRES_COMMAND_OK, "preparing the insert into " + t.table);
  }
}

// Reads the results up to the next sync point; the first failure is kept.
void drain_to_sync(PGconn* conn, std::string& failure) {
  for (;;) {
    PGresult* raw = PQgetResult(conn);
    // Null only closes one statement's results, so the loop goes on until the sync result. On a
    // broken connection that result would never come, hence the status check.
    if (!raw) {
      if (PQstatus(conn) == CONNECTION_BAD) fail(conn, "the pipeline");
      continue;  // the end of one statement's results
    }
    auto r = result_of(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_PIPELINE_SYNC) return;
    // After an error the server skips the statements up to the sync point and reports them as
    // aborted, so the first message is the one that names the cause.
    if (status != PGRES_COMMAND_OK && failure.empty())
      failure = status == PGRES_PIPELINE_ABORTED ? "pipeline aborted" : PQresultErrorMessage(raw);
  }
}

}  // namespace

Postgres::Postgres(const std::string& alias, const std::string& user, const std::string& password) {
  const char* keys[] = {"dbname", "user", "password", nullptr};
  const char* values[] = {alias.c_str(), user.c_str(), password.empty() ? nullptr : password.c_str(), nullptr};
  // A null key ends the list, so an empty password is left out altogether and libpq looks in its
  // own places, such as PGPASSWORD or the password file.
  if (password.empty()) keys[2] = nullptr;
  conn_ = PQconnectdbParams(keys, values, 1);
  if (PQstatus(conn_) != CONNECTION_OK) {
    // Copied before PQfinish frees it. The destructor does not run when a constructor throws, so
    // the connection has to be closed here.
    std::string message = PQerrorMessage(conn_);
    PQfinish(conn_);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    throw std::runtime_error("cannot connect to " + alias + ": " + message);
  }
  // DROP … CASCADE lists every object it drops.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
}

Postgres::~Postgres() { PQfinish(conn_); }

std::string Postgres::server_version() const {
  // From PostgreSQL 10 on, the number is major * 10000 + minor: 160004 gives 16.4.
  const int v = PQserverVersion(conn_);
  return std::to_string(v / 10000) + "." + std::to_string(v % 10000);
}

void Postgres::exec(const std::string& sql) {
  auto r = result_of(PQexec(conn_, sql.c_str()));
  if (!r || (PQresultStatus(r.get()) != PGRES_COMMAND_OK && PQresultStatus(r.get()) != PGRES_TUPLES_OK))
    fail(conn_, sql.substr(0, 60), r.get());
}

// The statements of the first string run as one transaction, so a failed drop leaves the old
// schemas in place. The backslash makes the underscore literal: a schema named pgdata is dropped,
// pg_catalog is kept. DEALLOCATE ALL frees the insert_ names for the next prepare_inserts.
void Postgres::recreate_schema() {
  exec(
      "DO $$ DECLARE s name; BEGIN "
      "FOR s IN SELECT nspname FROM pg_namespace "
      "WHERE nspname <> 'information_schema' AND nspname NOT LIKE 'pg\\_%' LOOP "
      "EXECUTE format('DROP SCHEMA %I CASCADE', s); END LOOP; END $$; "
      "CREATE SCHEMA public; DEALLOCATE ALL;");
  exec(std::string(respdb::schema::postgresql));
  exec(std::string(respdb::schema::formats));
}

std::vector<std::int64_t> Postgres::count(const std::vector<std::string>& tables) {
  std::vector<std::int64_t> counts;
  for (const std::string& table : tables) {
    auto r = result_of(PQexec(conn_, ("SELECT count(*) FROM " + table).c_str()));
    expect(conn_, r, PGRES_TUPLES_OK, "counting " + table);
    counts.push_back(std::stoll(PQgetvalue(r.get(), 0, 0)));
  }
  return counts;
}

double Postgres::insert_one_by_one(const Snapshot& snapshot) {
  const std::vector<TextTable> tables = as_text(snapshot);
  const auto start = std::chrono::steady_clock::now();
  exec("BEGIN");
  prepare_inserts(conn_, tables);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::string name = "insert_" + std::to_string(i);
    for (const auto& row : tables[i].rows) {
      const std::vector<const char*> values = parameters(row);
      auto r = result_of(
          PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
      expect(conn_, r, PGRES_COMMAND_OK, "inserting into " + tables[i].source->table);
    }
  }
  exec("COMMIT");
  return seconds_since(start);
}

double Postgres::insert_pipelined(const Snapshot& snapshot) {
  const std::vector<TextTable> tables = as_text(snapshot);
  const auto start = std::chrono::steady_clock::now();
  exec("BEGIN");
  // Done before pipeline mode starts, since the synchronous PQprepare is not allowed within it.
  prepare_inserts(conn_, tables);
  if (!PQenterPipelineMode(conn_)) fail(conn_, "entering pipeline mode");
  std::string failure;
  // in_batch runs on across tables. With 2500 rows, syncs follow rows 1000 and 2000; the second
  // makes two pending, so one is drained. The final sync makes two again, and both are drained
  // after the loop.
  std::size_t in_batch = 0, syncs_pending = 0;
  auto sync = [&] {
    // Inside the explicit BEGIN a sync does not commit, so the whole load stays one transaction.
    if (!PQpipelineSync(conn_)) fail(conn_, "pipeline sync");
    ++syncs_pending;
    in_batch = 0;
  };
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::string name = "insert_" + std::to_string(i);
    for (const auto& row : tables[i].rows) {
      const std::vector<const char*> values = parameters(row);
      if (!PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr,
                               0))
        fail(conn_, "sending an insert into " + tables[i].source->table);
      if (++in_batch < pipeline_batch) continue;
      sync();
      if (syncs_pending > 1) {
        drain_to_sync(conn_, failure);
        --syncs_pending;
      }
    }
  }
  // Sent even when the last batch is empty. Pipeline mode can be left only once all results have
  // been read.
  sync();
  for (; syncs_pending > 0; --syncs_pending) drain_to_sync(conn_, failure);
  if (!PQexitPipelineMode(conn_)) fail(conn_, "leaving pipeline mode");
  // Must come before COMMIT, which on a failed transaction rolls back without reporting an error.
  if (!failure.empty()) throw std::runtime_error("pipelined insert: " + failure);
  exec("COMMIT");
  return seconds_since(start);
}

double Postgres::insert_copy(const Snapshot& snapshot) {
  const std::vector<TextTable> tables = as_text(snapshot);
  std::vector<std::string> data;
  for (const TextTable& t : tables) data.push_back(copy_data(t));
  const auto start = std::chrono::steady_clock::now();
  exec("BEGIN");
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const TableRows& t = *tables[i].source;
    auto r = result_of(PQexec(conn_, ("COPY " + t.table + " (" + column_list(t) + ") FROM STDIN").c_str()));
    expect(conn_, r, PGRES_COPY_IN, "starting COPY into " + t.table);
    // 150000 bytes go out as 65536, 65536 and 18928. A chunk may end inside a row, since COPY
    // reads one stream; an empty table sends none.
    constexpr std::size_t chunk = 1 << 16;
    for (std::size_t at = 0; at < data[i].size(); at += chunk) {
      const std::size_t length = std::min(chunk, data[i].size() - at);
      if (PQputCopyData(conn_, data[i].data() + at, static_cast<int>(length)) != 1)
        fail(conn_, "COPY into " + t.table);
    }
    if (PQputCopyEnd(conn_, nullptr) != 1) fail(conn_, "ending COPY into " + t.table);
    // PQputCopyEnd does not tell whether the server accepted the rows; this result does. The loop
    // after it reads on to null, libpq's sign that the command is finished.
    expect(conn_, result_of(PQgetResult(conn_)), PGRES_COMMAND_OK, "COPY into " + t.table);
    while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
  }
  exec("COMMIT");
  return seconds_since(start);
}

}  // namespace bench
