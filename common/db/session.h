#pragma once
// One database session per run. Call sites hand over statement texts with their
// binds; results are codes, never exceptions.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bind.h"
#include "outcome.h"
#include "statement.h"

namespace respdb::db {

class Cursor {
 public:
  virtual ~Cursor() = default;
  // Fetches the next row into the outputs (one per select-list column).
  // Code::no_row after the last row.
  virtual Outcome fetch(std::span<const Bind> outputs) = 0;
};

// Rows of an administrative query, as text (NULL is nullopt).
using TextRow = std::vector<std::optional<std::string>>;

class Session {
 public:
  // A distinct statement text as a backend runs it, made once per session.
  struct Statement {
    virtual ~Statement() = default;
    Translation translation;
  };

  virtual ~Session();

  // A statement whose outcome the caller does not wait for (INSERT, UPDATE).
  // The input values are taken at once. The outcome reaches the completion
  // handler later, statements completing in the order they were sent.
  void send(std::string_view text, std::span<const Bind> binds);

  // A row under the row of an earlier send(): `parent` is that statement's
  // number, counting every send() and send_under() from 0. When the parent
  // fails, this statement is not run: it completes, in its place, refused as
  // the database refuses a row without its parent (refused_without_parent).
  // Neither waits for the parent's outcome, so a backend with round trips
  // sends the rows of a parent and its children together.
  void send_under(std::uint64_t parent, std::string_view text, std::span<const Bind> binds);

  // A statement whose outputs the caller reads (SELECT … INTO). Every
  // statement sent before completes first. COMMIT / ROLLBACK WORK RELEASE
  // end the session as commit() and rollback() do.
  Outcome execute(std::string_view text, std::span<const Bind> binds);

  // SELECT … INTO statements run together, after every statement sent
  // before, each with its own outcome (in the order given): a backend with
  // round trips waits once for them all.
  struct Query {
    std::string_view text;
    std::vector<Bind> binds;
  };
  std::vector<Outcome> execute_together(std::span<const Query> queries);

  // A cursor over a query; every statement sent before completes first.
  std::unique_ptr<Cursor> open(std::string_view text, std::span<const Bind> binds, Outcome& outcome);

  // End the transaction and the session, after every statement sent before.
  virtual Outcome commit() = 0;
  virtual Outcome rollback() = 0;

  // Completes every statement sent so far.
  virtual void sync() = 0;

  // Whether an answer costs a round trip to a server, so that look-ups are
  // worth gathering to be asked together (execute_together).
  virtual bool has_round_trips() const { return false; }

  // Waits for, then holds until the end of the transaction, the lock of this
  // name, which runs in other sessions take the same way: what a run does
  // under it, other runs do before or after it, never at the same time.
  virtual Outcome hold_lock(std::string_view name) = 0;

  // Whether statement `sent` of send() or send_under(), already completed,
  // failed; whether it or one sent after it did.
  bool completed_failed(std::uint64_t sent) const;
  // How many statements send() and send_under() have taken; each one's
  // number is its place among them, counted from 0.
  std::uint64_t sent() const { return sent_; }
  bool completed_failed_since(std::uint64_t sent) const { return !failed_.empty() && failed_.back() >= sent; }

  // Receives the outcome of each sent statement, in the order sent.
  void on_completion(std::function<void(const Outcome&)> handler) {
    completion_ = std::move(handler);
  }

  // Administration (schema creation, tests, the benchmark): SQL of the backend
  // itself, outside the translated dialect and outside the run's transaction
  // rules. Scripts may hold several statements.
  virtual Outcome run_script(std::string_view sql) = 0;
  virtual Outcome query_text(std::string_view sql, std::vector<TextRow>& rows) = 0;

 protected:
  // The backend's form of a text seen for the first time; null, with the
  // reason in `failure`, when the backend cannot take it.
  virtual std::unique_ptr<Statement> make_statement(std::string_view text, Outcome& failure) = 0;
  // A modifying statement, its binds counted.
  virtual void send_modify(Statement& statement, std::span<const Bind> binds) = 0;
  // A SELECT … INTO or a modifying statement whose outcome the caller waits for.
  virtual Outcome run(Statement& statement, std::span<const Bind> binds) = 0;
  virtual std::unique_ptr<Cursor> open_query(Statement& statement, std::span<const Bind> binds,
                                             Outcome& outcome) = 0;

  // A send_under() whose parent has not completed yet (never so on a backend
  // that completes each statement as it is sent): the backend judges it once
  // the parent's outcome is known.
  virtual void send_modify_under(Statement& statement, std::span<const Bind> binds, std::uint64_t parent);
  // The outcome of a row of send_under() whose parent failed.
  static Outcome refused_without_parent(const Translation& statement);
  // SELECT … INTO statements run together; by default one after the other.
  virtual std::vector<Outcome> run_together(std::span<Statement* const> statements,
                                            std::span<const Query> queries);

  void complete(const Outcome& outcome) {
    if (outcome.failed()) failed_.push_back(completed_);
    ++completed_;
    if (completion_) completion_(outcome);
  }

  // The number of the send() or send_under() being made.
  std::uint64_t sending() const { return sent_ - 1; }

  // The backend's statements are gone with its connection.
  void forget_statements() {
    recent_ = {};
    statements_.clear();
  }

 private:
  Statement* statement(std::string_view text, Outcome& failure);

  // Statement texts are looked up as the call sites pass them, without a
  // string made of each.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, std::unique_ptr<Statement>, TextHash, std::equal_to<>> statements_;
  // A call site passes the same literal every time: the statement its text
  // found last, by the address of the text, is checked first, and comparing
  // the text costs less than hashing it.
  struct Recent {
    const char* text = nullptr;
    const std::string* key = nullptr;
    Statement* statement = nullptr;
  };
  std::array<Recent, 64> recent_;
  std::function<void(const Outcome&)> completion_;
  // Statements sent and completed, and the numbers of those that failed, in
  // order.
  std::uint64_t sent_ = 0, completed_ = 0;
  std::vector<std::uint64_t> failed_;
};

struct ConnectOptions {
  std::string alias;     // sqlite:PATH, postgresql://…, postgres://…, or a service name
  std::string user;
  std::string password;  // never printed
  // A loader takes the write lock for its whole run at the start; respdb-init
  // does not.
  bool write_lock = true;
  // Only respdb-init creates a missing SQLite file, and only it works on a
  // database that does not hold the schema yet.
  bool create = false;
  // A run that only reads (epochrun): no write lock whatever write_lock says,
  // and the database refuses every write of the session, so loaders and the
  // programs it starts write while it reads.
  bool read_only = false;
  // A read-only session whose every statement sees the database as it was at
  // its first one (the service's answers): REPEATABLE READ on PostgreSQL;
  // SQLite's read transaction is that already.
  bool snapshot = false;
  // Called once when the session has waited a second for another run to
  // release the database (SQLite, whose runs take turns).
  std::function<void()> on_waiting = nullptr;
};

// Opens a session with a transaction begun. On failure returns null and fills
// `failure` with the message the SQL error report prints.
std::unique_ptr<Session> connect(const ConnectOptions& options, Outcome& failure);

// Whether the database holds this system's schema.
bool holds_schema(Session& session);

}  // namespace respdb::db
