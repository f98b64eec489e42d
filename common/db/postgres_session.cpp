#include "postgres_session.h"

#include <libpq-fe.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "messages.h"
#include "postgres_login.h"
#include "postgres_results.h"
#include "sequence_ties.h"
#include "statement.h"

// PostgreSQL ends the whole transaction at the first failed statement, while a
// run needs a failed statement to leave no trace and the transaction to go on.
// So statements run in groups under a savepoint: a group that succeeds is
// released; when one of its statements fails, the group is rolled back to its
// savepoint and the statements before the failed one run again. They do the
// same the second time (sysdate then reads the time of the second run) because
// those that name a sequence run again with the values they took the first
// time: an insert that draws a value returns it, and the currval a statement
// read is the value the last statement before it drew. A value drawn stays
// drawn, and the rows stored carry the values the first run gave them. A
// statement whose values cannot be known that way (a SELECT … INTO that draws)
// ends its group, so that it never runs twice.
//
// Each group is a subtransaction of the server, with a transaction id and a
// lock of its own that the server keeps to the end of the run: groups are as
// large as the segments below, so that a run makes few.
//
// Statements whose results the caller does not wait for are sent in libpq's
// pipeline mode without waiting, in segments that each end with a sync. When a
// segment is full, the one before it is drained while the server runs it, so
// that neither side waits for the other; the pipeline is drained whole when a
// result is needed. After a failure the server skips everything up to the
// sync, and the segment after it finds the transaction aborted: those
// statements never ran and are sent again once the failed group is rolled
// back. Outcomes reach the caller in the order the statements were sent.
//
// A statement tied to a record through currval is refused here, unsent, when
// that record was refused (sequence_ties.h). The ties it is judged by assume
// that the statements still in flight succeed; when one fails instead, the
// server skips everything after it, and it is all judged again before being
// sent again.

namespace respdb::db {
namespace {

// Statements of a segment: the server runs one while the client sends the next.
constexpr std::size_t segment_limit = 1000;

// The prepared statements of the savepoint that each group runs under.
constexpr const char* savepoint_name = "respdb_savepoint";
constexpr const char* release_name = "respdb_release";
constexpr const char* rollback_name = "respdb_rollback";

struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// A distinct statement text, translated and prepared once per session.
struct Prepared final : Session::Statement {
  std::string name;
  // The server holds it, or its Parse is in the pipeline ahead.
  bool parsed = false;
  // Whether it can run again with the sequence values of its first run: each
  // value it draws is returned (its translation ends with RETURNING them).
  bool repeatable = true;
  // The form that takes those values as parameters, for a statement that
  // names a sequence.
  std::unique_ptr<Prepared> with_values;
};

// A statement whose outcome has not been handed over yet.
struct InFlight {
  enum class State {
    to_send,  // not sent, or skipped by the server: it never ran
    sent,     // in the pipeline
    ran,      // succeeded under a savepoint not yet released
    done,     // its outcome is final
  };
  Prepared* prepared = nullptr;
  std::vector<std::optional<std::string>> values;
  // execute() or open() returns its outcome instead of completing it.
  bool returned = false;
  // Refused here without being sent (its outcome is not the server's).
  bool refused = false;
  // Its number among the statements sent without waiting (send(), send_under()).
  std::optional<std::uint64_t> number;
  // A row under the statement of this number, refused when that one fails
  // (send_under()).
  std::optional<std::uint64_t> parent;
  State state = State::to_send;
  std::size_t group = 0;
  Outcome outcome;
  Result rows;
  // The value of each sequence use of its translation, once known; it then
  // runs in the form that takes them.
  std::vector<std::string> sequence_values;
};

// What the pipeline holds, in the order the server answers.
struct Command {
  enum class Kind { savepoint, release, rollback, parse, execute, sync } kind;
  InFlight* statement = nullptr;
  std::size_t group = 0;
};

class PostgresCursor final : public Cursor {
 public:
  explicit PostgresCursor(Result rows) : rows_(std::move(rows)) {}

  Outcome fetch(std::span<const Bind> outputs) override {
    if (next_ >= PQntuples(rows_.get())) return Outcome::none();
    for (std::size_t i = 0; i < outputs.size() && static_cast<int>(i) < PQnfields(rows_.get()); ++i)
      assign(outputs[i], value_text(rows_.get(), next_, static_cast<int>(i)));
    ++next_;
    return Outcome::success();
  }

 private:
  Result rows_;
  int next_ = 0;
};

class PostgresSession final : public Session {
 public:
  PostgresSession(PGconn* connection, std::vector<std::string> secrets)
      : connection_(connection), secrets_(std::move(secrets)) {}
  ~PostgresSession() override { close(); }

  Outcome start(const ConnectOptions& options);

  Outcome commit() override { return end("COMMIT"); }
  Outcome rollback() override { return end("ROLLBACK"); }

  void sync() override {
    settle();
    deliver();
  }

  bool has_round_trips() const override { return true; }

  // Administration may create tables: their foreign keys count from then on.
  // A transaction-level advisory lock, keyed by the name.
  Outcome hold_lock(std::string_view name) override {
    std::vector<TextRow> ignored;
    std::string literal;
    for (char c : name) literal += c == '\'' ? std::string("''") : std::string(1, c);
    return administer("SELECT pg_advisory_xact_lock(hashtext('respdb." + literal + "'))", ignored);
  }

  Outcome run_script(std::string_view sql) override {
    std::vector<TextRow> ignored;
    Outcome outcome = administer(sql, ignored);
    if (!outcome.failed()) learn_foreign_keys();
    return outcome;
  }

  // The columns a refused record's rows would name it by (see sequence_ties.h).
  Outcome learn_foreign_keys() {
    std::vector<TextRow> rows;
    Outcome outcome = administer(
        "SELECT c.conrelid::regclass::text, a.attname FROM pg_constraint c "
        "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = ANY (c.conkey) "
        "WHERE c.contype = 'f'",
        rows);
    foreign_keys_ = foreign_key_columns(rows);
    return outcome;
  }

  Outcome query_text(std::string_view sql, std::vector<TextRow>& rows) override { return administer(sql, rows); }

 private:
  std::unique_ptr<Statement> make_statement(std::string_view text, Outcome&) override {
    auto p = std::make_unique<Prepared>();
    p->translation = translate(text, Dialect::postgresql);
    p->name = "respdb_" + std::to_string(++statements_made_);
    if (p->translation.sequences.empty()) return p;
    p->repeatable = return_drawn_values(p->translation);
    p->with_values = std::make_unique<Prepared>();
    p->with_values->translation = translate_with_sequence_values(text);
    p->with_values->name = p->name + "_again";
    return p;
  }

  // An insert returns the values it draws, so that it can run again with
  // them; whether the statement can.
  static bool return_drawn_values(Translation& t) {
    std::string columns;
    for (const SequenceUse& use : t.sequences) {
      if (!use.next) continue;
      if (t.kind != StatementKind::modify || use.column.empty()) return false;
      columns += (columns.empty() ? " RETURNING \"" : ", \"") + use.column + "\"";
    }
    t.sql += columns;
    return true;
  }

  void send_modify(Statement& statement, std::span<const Bind> binds) override {
    enqueue(static_cast<Prepared&>(statement), binds, false);
    if (segment_size_ >= segment_limit) next_segment();
    deliver();
  }

  void send_modify_under(Statement& statement, std::span<const Bind> binds, std::uint64_t parent) override {
    enqueue(static_cast<Prepared&>(statement), binds, false, parent);
    if (segment_size_ >= segment_limit) next_segment();
    deliver();
  }

  // Queued one behind the other and waited for once.
  std::vector<Outcome> run_together(std::span<Statement* const> statements, std::span<const Query> queries) override {
    for (std::size_t i = 0; i < queries.size(); ++i)
      if (statements[i]) enqueue(static_cast<Prepared&>(*statements[i]), queries[i].binds, true);
    settle();
    deliver();
    std::vector<Outcome> outcomes(queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
      if (!statements[i]) continue;
      InFlight& own = in_flight_.front();
      const Translation& t = own.prepared->translation;
      const bool refused = own.refused;
      Outcome outcome = own.outcome;
      Result rows = std::move(own.rows);
      retire_front();
      if (refused) forget_outputs(t, queries[i].binds);
      outcomes[i] = outcome.failed() ? outcome : select_into(t, rows.get(), queries[i].binds);
    }
    return outcomes;
  }

  Outcome run(Statement& statement, std::span<const Bind> binds) override {
    Prepared& p = static_cast<Prepared&>(statement);
    Result rows;
    bool refused = false;
    Outcome outcome = run_now(p, binds, rows, &refused);
    if (refused) forget_outputs(p.translation, binds);
    if (outcome.failed() || p.translation.kind != StatementKind::select_into) return outcome;
    return select_into(p.translation, rows.get(), binds);
  }

  std::unique_ptr<Cursor> open_query(Statement& statement, std::span<const Bind> binds, Outcome& outcome) override {
    Result rows;
    outcome = run_now(static_cast<Prepared&>(statement), binds, rows);
    if (outcome.failed()) return nullptr;
    return std::make_unique<PostgresCursor>(std::move(rows));
  }

  // Queues a statement, with the values of its inputs as they are now.
  InFlight& enqueue(Prepared& p, std::span<const Bind> binds, bool returned,
                    std::optional<std::uint64_t> parent = std::nullopt) {
    const Translation& t = p.translation;
    InFlight& f = in_flight_.emplace_back();
    f.prepared = &p;
    f.returned = returned;
    if (!returned) f.number = sending();
    f.parent = parent;
    f.values.reserve(t.inputs.size());
    for (std::size_t occurrence : t.inputs) f.values.push_back(to_text(binds[occurrence]));
    if (connection_) {
      dispatch(f);
    } else {
      f.state = InFlight::State::done;
      f.outcome = gone();
    }
    return f;
  }

  // Runs a statement whose outcome the caller waits for, after every
  // statement sent before it; its rows go to `rows`.
  Outcome run_now(Prepared& p, std::span<const Bind> binds, Result& rows, bool* refused = nullptr) {
    enqueue(p, binds, true);
    settle();
    deliver();
    InFlight& own = in_flight_.front();
    if (refused) *refused = own.refused;
    Outcome outcome = own.outcome;
    rows = std::move(own.rows);
    retire_front();
    return outcome;
  }

  // Outputs change only once the single row is certain.
  static Outcome select_into(const Translation& t, const PGresult* rows, std::span<const Bind> binds) {
    const int count = PQntuples(rows);
    if (count == 0) return Outcome::none();
    if (count > 1) return Outcome::failure(messages::too_many_rows());
    for (std::size_t i = 0; i < t.outputs.size() && static_cast<int>(i) < PQnfields(rows); ++i)
      assign(binds[t.outputs[i]], value_text(rows, 0, static_cast<int>(i)));
    return Outcome::success();
  }

  // --- the pipeline ---------------------------------------------------------

  void dispatch(InFlight& f) {
    Prepared& p = *f.prepared;
    // Judged as the ties are: a parent still in flight is taken to succeed;
    // when it fails, the server skips this statement and it is judged again.
    if (f.parent && parent_failed(*f.parent)) {
      f.state = InFlight::State::done;
      f.refused = true;
      f.outcome = refused_without_parent(p.translation);
      ties_.record(p.translation, f.outcome);
      return;
    }
    if (auto refusal = ties_.refusal(p.translation, foreign_keys_)) {
      f.state = InFlight::State::done;
      f.refused = true;
      f.outcome = std::move(*refusal);
      ties_.record(p.translation, f.outcome);
      return;
    }
    ties_.record(p.translation, Outcome::success());
    if (!group_open_) open_group();
    if (!connection_) return;
    f.state = InFlight::State::sent;
    f.group = group_;
    ++segment_size_;
    Prepared& form = f.sequence_values.empty() ? p : *p.with_values;
    if (!form.parsed) {
      form.parsed = true;
      commands_.push_back({Command::Kind::parse, &f, group_});
      if (!sent(PQsendPrepare(connection_, form.name.c_str(), form.translation.sql.c_str(), 0, nullptr))) return;
    }
    values_.clear();
    for (const auto& value : f.values) values_.push_back(value ? value->c_str() : nullptr);
    for (const std::string& value : f.sequence_values) values_.push_back(value.c_str());
    commands_.push_back({Command::Kind::execute, &f, group_});
    if (!sent(PQsendQueryPrepared(connection_, form.name.c_str(), static_cast<int>(values_.size()),
                                  values_.data(), nullptr, nullptr, 0)))
      return;
    if (!can_run_again(p)) close_group();
  }

  // Whether the statement can run again with the sequence values it took: it
  // must return every value it draws, and read only values so returned (of a
  // sequence that no statement of the session drew unreturned). One that
  // cannot ends its group, so that it never runs twice.
  bool can_run_again(const Prepared& p) {
    bool can = p.repeatable;
    for (const SequenceUse& use : p.translation.sequences) {
      if (!use.next && unreturned_draws_.count(use.sequence)) can = false;
      if (use.next && !p.repeatable) unreturned_draws_.insert(use.sequence);
    }
    return can;
  }

  // Whether statement number `sent` failed, as far as known now: still here
  // with its final outcome, or already handed over.
  bool parent_failed(std::uint64_t sent) const {
    for (auto f = in_flight_.rbegin(); f != in_flight_.rend(); ++f) {
      if (!f->number || *f->number > sent) continue;
      if (*f->number < sent) break;
      return f->state == InFlight::State::done && f->outcome.failed();
    }
    return completed_failed(sent);
  }

  void open_group() {
    ++group_;
    group_open_ = true;
    send_control(Command::Kind::savepoint, savepoint_name);
  }

  void close_group() {
    if (!group_open_) return;
    group_open_ = false;
    send_control(Command::Kind::release, release_name);
  }

  void send_control(Command::Kind kind, const char* name) {
    if (!connection_) return;
    commands_.push_back({kind, nullptr, group_});
    sent(PQsendQueryPrepared(connection_, name, 0, nullptr, nullptr, nullptr, 0));
  }

  bool sent(int accepted) {
    if (!accepted) lose(connection_message(connection_));
    return accepted != 0;
  }

  // Runs everything in flight to its final outcome. A failure met while
  // draining one segment is recovered from once the rest is drained.
  void settle() {
    while (connection_ && (unfinished() || rollback_pending_)) {
      if (!failed_group_) send_waiting();
      if (!end_segment()) break;
      drain();
      recover();
    }
  }

  // Ends the segment being sent and drains the one before it, which the
  // server has had the time of this one to run.
  void next_segment() {
    if (!end_segment() || segments_in_flight_ < 2) return;
    drain(true);
    if (failed_group_) settle();
  }

  bool end_segment() {
    close_group();
    if (!connection_) return false;
    commands_.push_back({Command::Kind::sync});
    if (!sent(PQpipelineSync(connection_))) return false;
    ++segments_in_flight_;
    segment_size_ = 0;
    return true;
  }

  bool unfinished() const {
    for (const InFlight& f : in_flight_)
      if (f.state != InFlight::State::done) return true;
    return false;
  }

  // Hands over the outcomes that are final, in the order sent.
  void deliver() {
    while (!in_flight_.empty() && in_flight_.front().state == InFlight::State::done &&
           !in_flight_.front().returned) {
      Outcome outcome = std::move(in_flight_.front().outcome);
      retire_front();
      complete(outcome);
    }
  }

  // The outcome of the oldest statement is handed over: the ties of the
  // statements after it start from there.
  void retire_front() {
    const InFlight& f = in_flight_.front();
    settled_ties_.record(f.prepared->translation, f.state == InFlight::State::done ? f.outcome : Outcome::success());
    follow_sequences(f, settled_values_);
    in_flight_.pop_front();
  }

  // The values of the sequences after a statement, from those before it.
  // Where a statement that draws failed, or its value is not returned, the
  // value is unknown; the statements that would read it are refused (see
  // sequence_ties.h) or end their groups.
  static void follow_sequences(const InFlight& f, std::map<std::string, std::string>& values) {
    const std::vector<SequenceUse>& uses = f.prepared->translation.sequences;
    const bool ran = f.state == InFlight::State::ran || (f.state == InFlight::State::done && !f.outcome.failed());
    int returned = 0;
    for (std::size_t i = 0; i < uses.size(); ++i) {
      if (!uses[i].next) continue;
      if (ran && !f.sequence_values.empty())
        values[uses[i].sequence] = f.sequence_values[i];
      else if (ran && f.rows && f.prepared->repeatable && returned < PQnfields(f.rows.get()) &&
               PQntuples(f.rows.get()) == 1)
        values[uses[i].sequence] = PQgetvalue(f.rows.get(), 0, returned);
      else
        values.erase(uses[i].sequence);
      ++returned;
    }
  }

  // The values a statement that ran in a failed group took, for it to run
  // again with them.
  static void take_sequence_values(InFlight& f, const std::map<std::string, std::string>& values) {
    if (!f.sequence_values.empty()) return;
    const std::vector<SequenceUse>& uses = f.prepared->translation.sequences;
    std::map<std::string, std::string> after = values;
    follow_sequences(f, after);
    for (const SequenceUse& use : uses) {
      const auto& source = use.next ? after : values;
      const auto found = source.find(use.sequence);
      if (found == source.end())
        throw std::logic_error("no value known of " + use.sequence + " to run again: " + f.prepared->translation.sql);
      f.sequence_values.push_back(found->second);
    }
  }

  // Sends again what never ran, judging the ties anew from the outcomes now
  // known.
  void send_waiting() {
    if (rollback_pending_) {
      rollback_pending_ = false;
      send_control(Command::Kind::rollback, rollback_name);
      send_control(Command::Kind::rollback, release_name);
    }
    bool waiting = false;
    for (const InFlight& f : in_flight_) waiting = waiting || f.state == InFlight::State::to_send;
    if (!waiting) return;
    ties_ = settled_ties_;
    for (InFlight& f : in_flight_) {
      if (!connection_) return;
      if (f.state == InFlight::State::to_send)
        dispatch(f);
      else
        ties_.record(f.prepared->translation, f.state == InFlight::State::done ? f.outcome : Outcome::success());
    }
  }

  // Takes the results of every segment in flight, or of the oldest one.
  void drain(bool oldest_only = false) {
    while (connection_ && !commands_.empty()) {
      const Command command = commands_.front();
      commands_.pop_front();
      Result result(PQgetResult(connection_));
      if (!result) return lose(connection_message(connection_));
      if (command.kind == Command::Kind::sync) {
        if (PQresultStatus(result.get()) != PGRES_PIPELINE_SYNC) return lose(server_message(result.get()));
        --segments_in_flight_;
        if (oldest_only) return;
        continue;
      }
      // Each command's results end with a null.
      while (PGresult* rest = PQgetResult(connection_)) PQclear(rest);
      take(command, std::move(result));
    }
  }

  void take(const Command& command, Result result) {
    const ExecStatusType status = PQresultStatus(result.get());
    const bool succeeded = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    // Behind a failure not yet rolled back, a later segment finds the
    // transaction aborted: nothing of it ran.
    const bool aborted = status == PGRES_PIPELINE_ABORTED || (failed_group_ && !succeeded);
    if (!aborted && !succeeded && connection_gone(result.get(), connection_))
      return lose(server_message(result.get()));
    switch (command.kind) {
      case Command::Kind::savepoint:
      case Command::Kind::rollback:
        if (!aborted && !succeeded) lose(server_message(result.get()));
        return;
      case Command::Kind::release:
        if (succeeded) return settle_group(command.group);
        if (!aborted) lose(server_message(result.get()));
        return;
      case Command::Kind::parse:
        if (succeeded) return;
        if (command.statement->sequence_values.empty())
          command.statement->prepared->parsed = false;
        else
          command.statement->prepared->with_values->parsed = false;
        if (!aborted) fail(*command.statement, result.get());
        return;
      case Command::Kind::execute:
        return take_execute(*command.statement, std::move(result), aborted, succeeded);
      case Command::Kind::sync:
        return;
    }
  }

  void take_execute(InFlight& f, Result result, bool aborted, bool succeeded) {
    if (f.state != InFlight::State::sent) return;  // its Parse failed
    if (succeeded) {
      f.state = InFlight::State::ran;
      if (PQresultStatus(result.get()) == PGRES_TUPLES_OK) f.rows = std::move(result);
    } else if (aborted) {
      f.state = InFlight::State::to_send;
    } else {
      fail(f, result.get());
    }
  }

  void fail(InFlight& f, const PGresult* result) {
    f.state = InFlight::State::done;
    f.rows.reset();
    f.outcome =
        Outcome::failure(failure_message(result, f.prepared->translation), loses_transaction(result, connection_));
    failed_group_ = f.group;
  }

  void settle_group(std::size_t group) {
    for (InFlight& f : in_flight_) {
      if (f.group == group && f.state == InFlight::State::ran) {
        f.state = InFlight::State::done;
        f.outcome = Outcome::success();
      }
    }
  }

  // After a failure: the failed statement's group goes back to its savepoint,
  // and the statements of the group that ran before it run again.
  void recover() {
    if (!failed_group_) return;
    bool after_failure = false;
    std::map<std::string, std::string> values = settled_values_;
    for (InFlight& f : in_flight_) {
      after_failure = after_failure || f.group == *failed_group_;
      const bool again = f.group == *failed_group_ && f.state == InFlight::State::ran;
      if (again && !f.prepared->translation.sequences.empty()) take_sequence_values(f, values);
      follow_sequences(f, values);
      if (again) f.state = InFlight::State::to_send;
      // Refused on the ties expected before the failure: judged again.
      if (after_failure && f.refused) {
        f.refused = false;
        f.state = InFlight::State::to_send;
      }
    }
    failed_group_.reset();
    rollback_pending_ = true;
  }

  // The connection is gone: the statement that met the loss reports it, the
  // others that never completed report that the session is gone.
  void lose(const std::string& message) {
    std::optional<Outcome> first = Outcome::failure(redact(message, secrets_), true);
    for (InFlight& f : in_flight_) {
      if (f.state == InFlight::State::done) continue;
      f.state = InFlight::State::done;
      f.rows.reset();
      f.outcome = first ? *first : Outcome::failure(messages::not_connected(), true);
      first.reset();
    }
    unreported_loss_ = first;
    commands_.clear();
    segments_in_flight_ = 0;
    segment_size_ = 0;
    failed_group_.reset();
    rollback_pending_ = false;
    close();
  }

  Outcome gone() {
    Outcome outcome = unreported_loss_.value_or(Outcome::failure(messages::not_connected(), true));
    unreported_loss_.reset();
    return outcome;
  }

  // --- outside the pipeline -------------------------------------------------

  Outcome end(const char* verb) {
    settle();
    deliver();
    if (!connection_) return gone();
    PQexitPipelineMode(connection_);
    Result result(PQexec(connection_, verb));
    Outcome outcome = Outcome::success();
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
      outcome = Outcome::failure(redact(server_message(result.get()), secrets_), true);
    else if (std::string_view(PQcmdStatus(result.get())) != verb)
      // A transaction in error commits nothing: the server answers ROLLBACK.
      outcome = Outcome::failure("ORA-02091: transaction rolled back", true);
    close();
    return outcome;
  }

  // Backend SQL as it stands, possibly several statements, in the run's
  // transaction; a failure leaves no trace and the transaction goes on.
  Outcome administer(std::string_view sql, std::vector<TextRow>& rows) {
    settle();
    deliver();
    if (!connection_) return gone();
    PQexitPipelineMode(connection_);
    Outcome outcome = run_control(savepoint_name);
    if (!outcome.failed()) {
      Result result(PQexec(connection_, std::string(sql).c_str()));
      const ExecStatusType status = PQresultStatus(result.get());
      if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        for (int row = 0; row < PQntuples(result.get()); ++row) rows.push_back(row_text(result.get(), row));
        outcome = run_control(release_name);
      } else {
        outcome = Outcome::failure(server_message(result.get()), loses_transaction(result.get(), connection_));
        Outcome rolled_back = run_control(rollback_name);
        if (!rolled_back.failed()) rolled_back = run_control(release_name);
        if (rolled_back.failed()) outcome.transaction_lost = true;
      }
    }
    if (connection_ && PQstatus(connection_) == CONNECTION_BAD) lose(connection_message(connection_));
    if (connection_) PQenterPipelineMode(connection_);
    outcome.message = redact(outcome.message, secrets_);
    return outcome;
  }

  Outcome run_control(const char* name) {
    Result result(PQexecPrepared(connection_, name, 0, nullptr, nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) == PGRES_COMMAND_OK) return Outcome::success();
    return Outcome::failure(server_message(result.get()), true);
  }

  void close() {
    if (!connection_) return;
    PQfinish(connection_);
    connection_ = nullptr;
  }

  PGconn* connection_;
  std::vector<std::string> secrets_;
  std::size_t statements_made_ = 0;
  std::deque<InFlight> in_flight_;
  std::deque<Command> commands_;
  std::size_t segments_in_flight_ = 0;
  // The parameter texts of the statement being sent, kept between statements.
  std::vector<const char*> values_;
  std::size_t segment_size_ = 0;
  std::size_t group_ = 0;
  bool group_open_ = false;
  std::optional<std::size_t> failed_group_;
  bool rollback_pending_ = false;
  std::optional<Outcome> unreported_loss_;
  // The ties as the statements dispatched so far leave them, and as the
  // statements already handed over leave them.
  SequenceTies ties_, settled_ties_;
  // The sequences' values as the statements already handed over leave them.
  std::map<std::string, std::string> settled_values_;
  std::set<std::string> unreturned_draws_;
  ForeignKeyColumns foreign_keys_;
};

void ignore_notice(void*, const char*) {}

Outcome PostgresSession::start(const ConnectOptions& options) {
  // Notices (a table that already exists …) are not the run's output.
  PQsetNoticeProcessor(connection_, ignore_notice, nullptr);
  // Date texts read year first whatever the server's default; floats come
  // back with every digit.
  const char* begin = options.snapshot    ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"
                      : options.read_only ? "BEGIN READ ONLY"
                                          : "BEGIN";
  for (const char* setting : {"SET DateStyle = 'ISO, YMD'", "SET extra_float_digits = 1", begin}) {
    Result result(PQexec(connection_, setting));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) return Outcome::failure(server_message(result.get()));
  }
  const std::pair<const char*, const char*> savepoint_statements[] = {
      {savepoint_name, "SAVEPOINT respdb_statement"},
      {release_name, "RELEASE SAVEPOINT respdb_statement"},
      {rollback_name, "ROLLBACK TO SAVEPOINT respdb_statement"},
  };
  for (const auto& [name, sql] : savepoint_statements) {
    Result result(PQprepare(connection_, name, sql, 0, nullptr));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) return Outcome::failure(server_message(result.get()));
  }
  if (!PQenterPipelineMode(connection_)) return Outcome::failure(connection_message(connection_));
  return learn_foreign_keys();
}

}  // namespace

std::unique_ptr<Session> connect_postgres(const ConnectOptions& options, Outcome& failure) {
  const LoginParameters login(options);
  PGconn* connection = PQconnectdbParams(login.keywords(), login.values(), login.expands_uri() ? 1 : 0);
  std::vector<std::string> secrets = secrets_of(options, connection);
  if (!connection || PQstatus(connection) != CONNECTION_OK) {
    const std::string reason = connection ? connection_message(connection) : "out of memory";
    failure = Outcome::failure(redact("ORA-12154: cannot connect to the database: " + reason, secrets), true);
    PQfinish(connection);
    return nullptr;
  }
  auto session = std::make_unique<PostgresSession>(connection, secrets);
  Outcome started = session->start(options);
  if (started.failed()) {
    failure = Outcome::failure(redact("ORA-12154: cannot connect to the database: " + started.message, secrets),
                               true);
    return nullptr;
  }
  return session;
}

}  // namespace respdb::db
