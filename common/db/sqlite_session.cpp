#include "sqlite_session.h"

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "messages.h"
#include "sequence_ties.h"
#include "sqlite_functions.h"
#include "statement.h"

namespace respdb::db {
namespace {

// How long a loader waits for another one's write lock before giving up, and
// after how long it says that it waits.
constexpr auto busy_timeout = std::chrono::minutes(10);
constexpr auto waiting_told_after = std::chrono::seconds(1);

// Waits for another run's lock; tells once that it does.
struct LockWait {
  std::function<void()> on_waiting;
  std::chrono::steady_clock::time_point since;
  bool told = false;

  static int busy(void* self, int attempts) { return static_cast<LockWait*>(self)->again(attempts); }

  int again(int attempts) {
    const auto now = std::chrono::steady_clock::now();
    if (attempts == 0) since = now;
    if (now - since >= busy_timeout) return 0;
    if (!told && now - since >= waiting_told_after) {
      told = true;
      if (on_waiting) on_waiting();
    }
    sqlite3_sleep(attempts < 10 ? 5 : 50);
    return 1;
  }
};

// Finalized with the statement, which the session drops before it closes.
struct Handle {
  sqlite3_stmt* handle = nullptr;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { sqlite3_finalize(handle); }
};

class SqliteCursor;

class SqliteSession final : public Session {
 public:
  SqliteSession(sqlite3* connection, std::string path, std::function<void()> on_waiting)
      : db_(connection), path_(std::move(path)) {
    lock_wait_.on_waiting = std::move(on_waiting);
    sqlite3_busy_handler(db_, LockWait::busy, &lock_wait_);
  }
  ~SqliteSession() override { close(); }

  Outcome begin(const ConnectOptions& options) {
    if (options.read_only) return exec("PRAGMA query_only = ON; BEGIN");
    return exec(options.write_lock ? "BEGIN IMMEDIATE" : "BEGIN");
  }

  // The columns a refused record's rows would name it by (see sequence_ties.h).
  Outcome learn_foreign_keys() {
    std::vector<TextRow> rows;
    Outcome outcome = query_text(
        "SELECT m.name, f.\"from\" FROM sqlite_schema m JOIN pragma_foreign_key_list(m.name) f "
        "WHERE m.type = 'table'",
        rows);
    foreign_keys_ = foreign_key_columns(rows);
    return outcome;
  }

  Outcome commit() override {
    if (!db_) return Outcome::failure(messages::not_connected(), true);
    // Committed into a file that the path no longer names, the run would be
    // lost (or its log applied to another database).
    int moved = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved) {
      end("ROLLBACK");
      return Outcome::failure("ORA-01116: the database file " + path_ +
                                  " was deleted or replaced during the run: nothing of this run was committed",
                              true);
    }
    Outcome stored = store_drawn_values();
    if (stored.failed()) {
      end("ROLLBACK");
      return stored;
    }
    return end("COMMIT");
  }

  Outcome rollback() override {
    if (!db_) return Outcome::failure(messages::not_connected(), true);
    return end("ROLLBACK");
  }

  void sync() override {}

  // The run holds the database's write lock from its start.
  Outcome hold_lock(std::string_view) override { return Outcome::success(); }

  // Administration may create tables: their foreign keys count from then on.
  Outcome run_script(std::string_view sql) override {
    Outcome outcome = exec(sql);
    if (!outcome.failed()) learn_foreign_keys();
    return outcome;
  }

  Outcome exec(std::string_view sql) {
    if (!db_) return Outcome::failure(messages::not_connected(), true);
    char* error = nullptr;
    if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &error) == SQLITE_OK)
      return Outcome::success();
    std::string message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    return Outcome::failure(message, transaction_gone());
  }

  Outcome query_text(std::string_view sql, std::vector<TextRow>& rows) override {
    if (!db_) return Outcome::failure(messages::not_connected(), true);
    sqlite3_stmt* handle = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &handle, nullptr) != SQLITE_OK)
      return Outcome::failure(sqlite3_errmsg(db_));
    int rc;
    while ((rc = sqlite3_step(handle)) == SQLITE_ROW) rows.push_back(row_text(handle));
    Outcome outcome = rc == SQLITE_DONE ? Outcome::success() : Outcome::failure(sqlite3_errmsg(db_));
    sqlite3_finalize(handle);
    return outcome;
  }

  // Shared with the cursor.
  // A statement that runs at once reads its texts where they lie
  // (SQLITE_STATIC); a cursor, which outlives the call, takes a copy.
  Outcome bind_inputs(const Translation& t, sqlite3_stmt* handle, std::span<const Bind> binds,
                      sqlite3_destructor_type texts);
  Outcome last_failure(const Translation* statement);
  static TextRow row_text(sqlite3_stmt* handle);
  sqlite3* connection() const { return db_; }

 private:
  struct Prepared final : Statement, Handle {};

  // Only the statements that run through the session keep a prepared handle:
  // a cursor prepares its own.
  std::unique_ptr<Statement> make_statement(std::string_view text, Outcome& failure) override {
    if (!db_) {
      failure = Outcome::failure(messages::not_connected(), true);
      return nullptr;
    }
    auto p = std::make_unique<Prepared>();
    p->translation = translate(text, Dialect::sqlite);
    const StatementKind kind = p->translation.kind;
    if (kind != StatementKind::commit_release && kind != StatementKind::rollback_release &&
        kind != StatementKind::query &&
        sqlite3_prepare_v3(db_, p->translation.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &p->handle, nullptr) !=
            SQLITE_OK) {
      failure = last_failure(nullptr);
      return nullptr;
    }
    return p;
  }

  void send_modify(Statement& statement, std::span<const Bind> binds) override {
    complete(run(statement, binds));
  }

  Outcome run(Statement& statement, std::span<const Bind> binds) override {
    Prepared& p = static_cast<Prepared&>(statement);
    Outcome outcome = run_tied(p, binds);
    ties_.record(p.translation, outcome);
    return outcome;
  }

  std::unique_ptr<Cursor> open_query(Statement& statement, std::span<const Bind> binds, Outcome& outcome) override;

  Outcome run_tied(Prepared& p, std::span<const Bind> binds) {
    if (auto refused = ties_.refusal(p.translation, foreign_keys_)) {
      forget_outputs(p.translation, binds);
      return *refused;
    }
    Outcome bound = bind_inputs(p.translation, p.handle, binds, SQLITE_STATIC);
    if (bound.failed()) return bound;
    Outcome outcome = p.translation.kind == StatementKind::select_into ? select_into(p, binds) : modify(p);
    // The bindings stay: every parameter is bound again before the next step.
    sqlite3_reset(p.handle);
    return outcome;
  }

  Outcome modify(Prepared& p) {
    int rc = sqlite3_step(p.handle);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return Outcome::success();
    return last_failure(&p.translation);
  }

  Outcome select_into(Prepared& p, std::span<const Bind> binds) {
    int rc = sqlite3_step(p.handle);
    if (rc == SQLITE_DONE) return Outcome::none();
    if (rc != SQLITE_ROW) return last_failure(&p.translation);
    TextRow row = row_text(p.handle);
    rc = sqlite3_step(p.handle);
    if (rc == SQLITE_ROW) return Outcome::failure(messages::too_many_rows());
    if (rc != SQLITE_DONE) return last_failure(&p.translation);
    // Outputs change only once the single row is certain.
    for (std::size_t i = 0; i < p.translation.outputs.size() && i < row.size(); ++i)
      assign(binds[p.translation.outputs[i]], row[i]);
    return Outcome::success();
  }

  // Draws or reads the sequence values the statement uses. A run holds the
  // write lock from its start, so no other session draws meanwhile: values are
  // drawn in memory from the stored last value, and the last values go back to
  // respdb_sequence just before the commit. A value drawn stays drawn even when
  // its statement then fails.
  Outcome sequence_value(const SequenceUse& use, sqlite3_int64& value) {
    auto found = last_drawn_.find(use.sequence);
    if (!use.next) {
      if (found == last_drawn_.end()) return Outcome::failure(messages::currval_undefined(use.sequence));
      value = found->second;
      return Outcome::success();
    }
    if (found == last_drawn_.end()) {
      sqlite3_int64 stored = 0;
      Outcome read = stored_last_value(use.sequence, stored);
      if (read.failed()) return read;
      found = last_drawn_.emplace(use.sequence, stored).first;
    }
    value = ++found->second;
    return Outcome::success();
  }

  Outcome stored_last_value(const std::string& sequence, sqlite3_int64& last) {
    Handle* read = prepare_raw(read_sequence_, "SELECT last_value FROM respdb_sequence WHERE name = ?1");
    if (!read) return last_failure(nullptr);
    sqlite3_bind_text(read->handle, 1, sequence.c_str(), -1, SQLITE_STATIC);
    const int rc = sqlite3_step(read->handle);
    Outcome outcome = Outcome::success();
    if (rc == SQLITE_ROW)
      last = sqlite3_column_int64(read->handle, 0);
    else if (rc == SQLITE_DONE)
      outcome = Outcome::failure(messages::sequence_missing(sequence));
    else
      outcome = last_failure(nullptr);
    sqlite3_reset(read->handle);
    return outcome;
  }

  Outcome store_drawn_values() {
    Handle* write = prepare_raw(write_sequence_, "UPDATE respdb_sequence SET last_value = ?2 WHERE name = ?1");
    if (!write) return last_failure(nullptr);
    for (const auto& [name, last] : last_drawn_) {
      sqlite3_bind_text(write->handle, 1, name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int64(write->handle, 2, last);
      const int rc = sqlite3_step(write->handle);
      sqlite3_reset(write->handle);
      if (rc != SQLITE_DONE) return last_failure(nullptr);
    }
    return Outcome::success();
  }

  // The session's own statements on respdb_sequence, prepared on first use.
  Handle* prepare_raw(std::unique_ptr<Handle>& slot, const char* sql) {
    if (slot) return slot.get();
    auto made = std::make_unique<Handle>();
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &made->handle, nullptr) != SQLITE_OK)
      return nullptr;
    slot = std::move(made);
    return slot.get();
  }

  Outcome end(const char* verb) {
    Outcome outcome = exec(verb);
    close();
    return outcome;
  }

  bool transaction_gone() const { return !db_ || sqlite3_get_autocommit(db_) != 0; }

  void close() {
    if (!db_) return;
    forget_statements();
    read_sequence_.reset();
    write_sequence_.reset();
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  sqlite3* db_;
  std::string path_;
  LockWait lock_wait_;
  std::unique_ptr<Handle> read_sequence_, write_sequence_;
  // The last value drawn of each sequence this session has drawn from.
  std::map<std::string, sqlite3_int64> last_drawn_;
  SequenceTies ties_;
  ForeignKeyColumns foreign_keys_;
};

Outcome SqliteSession::bind_inputs(const Translation& t, sqlite3_stmt* handle, std::span<const Bind> binds,
                                   sqlite3_destructor_type texts) {
  for (std::size_t i = 0; i < t.inputs.size(); ++i) {
    const int parameter = static_cast<int>(i + 1);
    struct Visitor {
      sqlite3_stmt* h;
      int n;
      sqlite3_destructor_type texts;
      int operator()(std::string* v) const {
        // An empty text is NULL, as the statement texts expect.
        return v->empty() ? sqlite3_bind_null(h, n)
                          : sqlite3_bind_text(h, n, v->c_str(), static_cast<int>(v->size()), texts);
      }
      int operator()(std::int32_t* v) const { return sqlite3_bind_int(h, n, *v); }
      int operator()(float* v) const { return sqlite3_bind_double(h, n, static_cast<double>(*v)); }
      int operator()(double* v) const { return sqlite3_bind_double(h, n, *v); }
      int operator()(char* v) const {
        return *v == '\0' ? sqlite3_bind_null(h, n) : sqlite3_bind_text(h, n, v, 1, texts);
      }
    };
    if (std::visit(Visitor{handle, parameter, texts}, binds[t.inputs[i]]) != SQLITE_OK) return last_failure(&t);
  }
  for (const SequenceUse& use : t.sequences) {
    sqlite3_int64 value = 0;
    Outcome drawn = sequence_value(use, value);
    if (drawn.failed()) return drawn;
    sqlite3_bind_int64(handle, static_cast<int>(use.parameter), value);
  }
  return Outcome::success();
}

Outcome SqliteSession::last_failure(const Translation* statement) {
  const int code = sqlite3_extended_errcode(db_);
  const std::string text = sqlite3_errmsg(db_);
  if (statement) {
    switch (code) {
      case SQLITE_CONSTRAINT_UNIQUE:
      case SQLITE_CONSTRAINT_PRIMARYKEY:
        return Outcome::failure(messages::unique_violation(*statement));
      case SQLITE_CONSTRAINT_FOREIGNKEY:
        return Outcome::failure(messages::foreign_key_violation(*statement));
      case SQLITE_CONSTRAINT_CHECK:
        return Outcome::failure(messages::check_violation(*statement));
      case SQLITE_CONSTRAINT_NOTNULL: {
        // "NOT NULL constraint failed: Table.column"
        std::size_t dot = text.rfind('.');
        return Outcome::failure(
            messages::null_violation(*statement, dot == std::string::npos ? text : text.substr(dot + 1)));
      }
      default:
        break;
    }
  }
  return Outcome::failure(text, transaction_gone());
}

TextRow SqliteSession::row_text(sqlite3_stmt* handle) {
  TextRow row;
  for (int i = 0; i < sqlite3_column_count(handle); ++i) {
    const unsigned char* text = sqlite3_column_text(handle, i);
    if (text)
      row.emplace_back(std::string(reinterpret_cast<const char*>(text)));
    else
      row.emplace_back(std::nullopt);
  }
  return row;
}

class SqliteCursor final : public Cursor {
 public:
  SqliteCursor(SqliteSession& session, Translation statement) : session_(session), statement_(std::move(statement)) {}

  Outcome fetch(std::span<const Bind> outputs) override {
    if (done_) return Outcome::none();
    int rc = sqlite3_step(query_.handle);
    if (rc == SQLITE_DONE) {
      done_ = true;
      return Outcome::none();
    }
    if (rc != SQLITE_ROW) return session_.last_failure(&statement_);
    TextRow row = SqliteSession::row_text(query_.handle);
    for (std::size_t i = 0; i < outputs.size() && i < row.size(); ++i) assign(outputs[i], row[i]);
    return Outcome::success();
  }

  // Its own handle: a cursor may be open while the same text runs again.
  Outcome start(std::span<const Bind> binds) {
    if (sqlite3_prepare_v2(session_.connection(), statement_.sql.c_str(), -1, &query_.handle, nullptr) !=
        SQLITE_OK)
      return session_.last_failure(&statement_);
    return session_.bind_inputs(statement_, query_.handle, binds, SQLITE_TRANSIENT);
  }

 private:
  SqliteSession& session_;
  Translation statement_;
  Handle query_;
  bool done_ = false;
};

std::unique_ptr<Cursor> SqliteSession::open_query(Statement& statement, std::span<const Bind> binds,
                                                  Outcome& outcome) {
  auto cursor = std::make_unique<SqliteCursor>(*this, statement.translation);
  outcome = cursor->start(binds);
  if (outcome.failed()) return nullptr;
  return cursor;
}

}  // namespace

std::unique_ptr<Session> connect_sqlite(const std::string& path, const ConnectOptions& options,
                                        Outcome& failure) {
  // Every statement of a run keeps a statement journal so that a failed one
  // leaves no trace; held in small pieces of memory instead of a 64 KiB buffer
  // each, a loader spends its time inserting rather than growing and trimming
  // the heap. (Possible only before SQLite's first use in the process.)
  // Nothing reads SQLite's memory statistics, which it would otherwise keep
  // under a global lock at every allocation of every statement.
  static const bool configured = sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, -1) == SQLITE_OK &&
                                 sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)configured;
  sqlite3* connection = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (options.create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &connection, flags, nullptr) != SQLITE_OK) {
    failure = Outcome::failure("ORA-12154: cannot open the database " + path + ": " +
                                   (connection ? sqlite3_errmsg(connection) : "out of memory"),
                               true);
    sqlite3_close_v2(connection);
    return nullptr;
  }
  auto session = std::make_unique<SqliteSession>(connection, path, options.on_waiting);
  sqlite3_extended_result_codes(connection, 1);
  Outcome setup = session->exec(
      "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; PRAGMA case_sensitive_like = ON;");
  if (!setup.failed() && register_oracle_functions(connection) != SQLITE_OK)
    setup = Outcome::failure(sqlite3_errmsg(connection));
  // A file the user may not write opens read-only, and SQLite grants the write
  // lock of a read-only WAL database all the same: without this the run would
  // go on and every insert would fail on its own.
  if (!setup.failed() && options.write_lock && !options.read_only && sqlite3_db_readonly(connection, "main") == 1)
    setup = Outcome::failure(sqlite3_errstr(SQLITE_READONLY));
  if (!setup.failed()) setup = session->begin(options);
  if (!setup.failed()) setup = session->learn_foreign_keys();
  if (setup.failed()) {
    failure = Outcome::failure("ORA-12154: cannot open the database " + path + ": " + setup.message, true);
    return nullptr;
  }
  return session;
}

}  // namespace respdb::db
