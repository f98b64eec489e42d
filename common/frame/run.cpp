#include "run.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "text.h"

namespace respdb {
namespace {

void console(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

struct CommandLine {
  bool help = false, version = false, dry_run = false, replace = false;
  std::vector<std::string> arguments;
  std::string wrong;
};

CommandLine parse(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    switch (common_option(a)) {
      case CommonOption::help:
        line.help = true;
        break;
      case CommonOption::version:
        line.version = true;
        break;
      case CommonOption::dry_run:
        line.dry_run = true;
        break;
      case CommonOption::replace:
        line.replace = true;
        break;
      case CommonOption::none:
        if (a.size() > 1 && a[0] == '-')
          line.wrong = a;
        else
          line.arguments.push_back(a);
    }
  }
  return line;
}

std::string usage(const Program& program) {
  if (!program.usage.empty()) return std::string(program.usage);
  return text_of("\n\n %s [--dry-run]\n\n", std::string(program.name).c_str());
}

// The table file the command line's own words name, or nullopt when they do
// not fit.
std::optional<std::string> table_file_name(const Program& program, const std::vector<std::string>& words) {
  if (program.table_file_from_words) return program.table_file_from_words(words);
  if (!words.empty()) return std::nullopt;
  return std::string(program.table_file);
}

void print_help(const Program& program) {
  console(text_of(
      "%s — %s\n\n"
      "usage: %s%s [--dry-run] [--replace] [--help] [--version]\n\n"
      "Reads %s in the current directory, echoes what it understood, inserts its\n"
      "rows in one transaction and writes SQL errors to Error.log.\n\n"
      "  --dry-run  do everything, then roll back instead of committing\n"
      "  --replace  a record already stored is replaced by the file's (its identifier\n"
      "             kept), left alone when it is the same; each record's echo says\n"
      "             whether it was new, replaced or unchanged\n\n"
      "%s\n"
      "Exit status: 0 loaded and committed; 1 nothing committed; 2 usage;\n"
      "3 committed, but some statements failed (see Error.log).\n",
      std::string(program.name).c_str(), std::string(program.summary).c_str(),
      std::string(program.name).c_str(), std::string(program.words_synopsis).c_str(),
      std::string(program.table_file).c_str(), settings_help));
}

// Help and the version end the program before it starts: their exit
// status, or nullopt when the run goes on.
std::optional<int> answered_by_option(const Program& program, const CommandLine& line) {
  if (line.help) {
    print_help(program);
    return exit_clean;
  }
  if (line.version) {
    print_version(program.name);
    return exit_clean;
  }
  return std::nullopt;
}

// A command line that does not fit: the usage text, then on standard error
// what is wrong with it and what the program takes.
int refuse_command_line(const Program& program, const CommandLine& line) {
  console(usage(program));
  const std::string name(program.name);
  std::string advice;
  if (!line.wrong.empty())
    advice = text_of("unknown option %s (%s --help lists the options)", line.wrong.c_str(), name.c_str());
  else if (program.words_advice)
    advice = program.words_advice(line.arguments);
  else
    advice = text_of("takes no arguments; it reads %s in the current directory", std::string(program.table_file).c_str());
  note(name + ": " + advice);
  return exit_usage;
}

// A loader holds the write lock for its whole run; while another run holds
// it, the console says why nothing happens.
std::unique_ptr<db::Session> connect_loader(const Settings& settings, db::Outcome& failure) {
  db::ConnectOptions options;
  options.on_waiting = [] {
    console("\n Another run is using the database: waiting for it to finish ...\n");
    std::fflush(stdout);
  };
  return connect_with(settings, options, failure);
}

// The reading loop and the end of the run; an error (bad input, an abort, a
// lost transaction) and a fault of the program end it with their own
// reports and statuses.
int load(Run& run, TableFile& table, const RecordHandler& handle_line, const EndOfTableHandler& end_of_table,
         bool dry_run) {
  try {
    Line line;
    while (table.next(line)) handle_line(run, line);
    if (end_of_table) end_of_table(run);
    return run.finish(dry_run);
  } catch (const RunAborted& ended) {
    return run.end(ended);
  } catch (const std::exception& error) {
    return run.fail_internal(error.what());
  }
}

int run_to_status(int argc, char** argv, const Program& program, const RecordHandler& handle_line,
                  const EndOfTableHandler& end_of_table) {
  const CommandLine line = parse(argc, argv);
  if (auto status = answered_by_option(program, line)) return *status;
  const std::optional<std::string> table_name =
      line.wrong.empty() ? table_file_name(program, line.arguments) : std::nullopt;
  if (!table_name) return refuse_command_line(program, line);

  Settings settings;
  if (auto problem = load_connect_settings(settings)) {
    console("\n Error [" + *problem + "].\n\n");
    return exit_nothing_committed;
  }

  std::FILE* log = std::fopen("Error.log", "w+");
  if (!log) {
    console("\n Error [File (Error.log) could not be opened].\n\n");
    return exit_nothing_committed;
  }
  TableFile table(*table_name, program.record_keywords);
  if (!table.is_open()) {
    std::fclose(log);
    console(text_of("\n Error [File (%s) could not be opened].\n\n", table_name->c_str()));
    return exit_nothing_committed;
  }

  db::Outcome failure;
  std::unique_ptr<db::Session> session = connect_loader(settings, failure);
  Run run(table, log, std::move(session), settings);
  if (failure.failed()) {
    const int status = run.finish_failed_connect(failure);
    hint_at_failed_connect(program.name, settings);
    return status;
  }
  run.set_replacing(line.replace);
  run.echo(text_of("\n Connected to ORACLE as user: %s\n", settings.user.c_str()));
  return load(run, table, handle_line, end_of_table, line.dry_run);
}

}  // namespace

// A fault before the reading loop or while the run ends: the run's session,
// if there was one, is closed by now, which drops its transaction.
int run_loader(int argc, char** argv, const Program& program, const RecordHandler& handle_line,
               const EndOfTableHandler& end_of_table) {
  // The run's report and rollback instead of a kill.
  fail_writes_past_size_limit();
  try {
    return run_to_status(argc, argv, program, handle_line, end_of_table);
  } catch (const std::exception& error) {
    std::fflush(stdout);
    console(text_of("\n Error [internal error: %s; nothing of this run was committed].\n\n", error.what()));
    std::fflush(stdout);
    return exit_nothing_committed;
  }
}

Run::Run(TableFile& table, std::FILE* log, std::unique_ptr<db::Session> session, Settings settings)
    : settings_(std::move(settings)),
      table_(table),
      log_(log),
      session_(std::move(session)),
      output_(console, log ? HeldOutput::Sink([log](std::string_view text) { std::fwrite(text.data(), 1, text.size(), log); })
                           : HeldOutput::Sink()) {
  if (session_) session_->on_completion([this](const db::Outcome& outcome) { completed(outcome); });
  // Statements in flight complete before the run waits for more of its
  // input (a pipe): none runs later than it was sent (each row's lddate is the
  // time of its statement), and their reports are out; one that lost the
  // transaction ends the run there.
  table_.before_waiting([this] {
    settle();
    check_transaction();
  });
}

Run::~Run() {
  table_.before_waiting(nullptr);
  if (log_) std::fclose(log_);
  std::fflush(stdout);
}

void Run::echo(std::string_view text) { output_.console(text); }

void Run::log(std::string_view text) { output_.log(text); }

std::uint64_t Run::modify(std::string_view statement, std::initializer_list<db::Bind> binds) {
  return send([&](db::Session& session) { session.send(statement, binds); });
}

// A statement sent before this one may have lost the transaction while this
// one waited for it: the run ends at that statement's report, as it would
// have, had each statement finished at once.
db::Code Run::select(std::string_view statement, std::initializer_list<db::Bind> binds) {
  db::Outcome outcome = session_->execute(statement, binds);
  if (outcome.failed() && !outcome.quiet && !transaction_lost_) sql_error(outcome);
  check_transaction();
  return outcome.code;
}

db::Outcome Run::ask(std::string_view statement, std::initializer_list<db::Bind> binds) {
  db::Outcome outcome = session_->execute(statement, binds);
  judge({&outcome, 1});
  return outcome;
}

void Run::judge(std::span<const db::Outcome> outcomes) {
  for (const db::Outcome& outcome : outcomes)
    if (outcome.transaction_lost && !transaction_lost_) sql_error(outcome);
  check_transaction();
}

void Run::each_row(std::string_view statement, std::initializer_list<db::Bind> inputs,
                   std::initializer_list<db::Bind> outputs, const std::function<void()>& each) {
  each_row(statement, std::span<const db::Bind>(inputs.begin(), inputs.size()),
           std::span<const db::Bind>(outputs.begin(), outputs.size()), each);
}

void Run::each_row(std::string_view statement, std::span<const db::Bind> inputs, std::span<const db::Bind> outputs,
                   const std::function<void()>& each) {
  db::Outcome outcome;
  auto cursor = session_->open(statement, inputs, outcome);
  while (cursor && !outcome.failed()) {
    outcome = cursor->fetch(outputs);
    if (outcome.code == db::Code::no_row) break;
    if (!outcome.failed()) each();
  }
  if (outcome.failed() && !transaction_lost_) sql_error(outcome);
  check_transaction();
}

void Run::record_status(RecordStatus status, std::string_view indent) {
  const std::string line = "\n" + std::string(indent) + "Record : ";
  switch (status) {
    case RecordStatus::new_record:
      ++records_new_;
      return echo(line + "new");
    case RecordStatus::replaced:
      ++records_replaced_;
      return echo(line + "replaced");
    case RecordStatus::unchanged:
      ++records_unchanged_;
      return echo(line + "unchanged");
  }
}

void Run::hold_lock(std::string_view name) {
  // A lock is held to the end of the run: taking it again asks nothing.
  if (locks_held_.contains(name)) return;
  db::Outcome outcome = session_->hold_lock(name);
  if (!outcome.failed()) locks_held_.emplace(name);
  if (outcome.failed() && !transaction_lost_) sql_error(outcome);
  check_transaction();
}

void Run::completed(const db::Outcome& outcome) {
  if (!outcome.failed() || outcome.quiet) return output_.release_place();
  ++sql_errors_;
  transaction_lost_ = transaction_lost_ || outcome.transaction_lost;
  output_.fill_place(sql_error_report(outcome), outcome.transaction_lost);
}

void Run::sql_error(const db::Outcome& outcome) {
  ++sql_errors_;
  transaction_lost_ = transaction_lost_ || outcome.transaction_lost;
  const std::string report = sql_error_report(outcome);
  log(report);
  echo(report);
}

// Completes every statement in flight, so that all their reports are out.
void Run::settle() {
  if (session_) session_->sync();
}

void Run::check_transaction() {
  if (!transaction_lost_) return;
  end_at_lost_transaction();
  throw RunAborted{exit_nothing_committed};
}

// A statement still in flight may have lost the transaction before the run
// came to what ends it otherwise (bad input, an abort): the run ends at that
// statement, as it would have, had the statement finished at once. Whether it
// did; it says so once.
bool Run::end_at_lost_transaction() {
  settle();
  if (!transaction_lost_) return false;
  if (!session_) return true;
  const char* message = "\n Error [the database ended the transaction: nothing of this run was committed].\n\n";
  log(message);
  echo(message);
  session_.reset();
  return true;
}

void Run::roll_back() {
  if (!session_) return;
  db::Outcome outcome = session_->rollback();
  if (outcome.failed()) sql_error(outcome);
}

void Run::abort(std::string_view message, Channel channel, int status) {
  if (channel == Channel::console) throw RunAborted{status, std::string(message)};
  throw RunAborted{status, {}, std::string(message)};
}

int Run::end(const RunAborted& ended) {
  if (end_at_lost_transaction()) return exit_nothing_committed;
  if (!ended.log.empty()) log(ended.log);
  if (!ended.console.empty()) echo(ended.console);
  roll_back();
  std::fflush(stdout);
  return ended.status;
}

// The fault may lie in the session itself: whatever completing the statements
// in flight or rolling back throws again is left aside, so that the report and
// the held output still come out and the run still ends with status 1.
int Run::fail_internal(std::string_view what) {
  try {
    settle();
  } catch (const std::exception&) {
  }
  output_.drop_places();
  const std::string report = text_of("\n Error [%s, line %d, internal error: %s; nothing of this run was committed].\n\n",
                                     table_.name().c_str(), table_.lines_read(), std::string(what).c_str());
  log(report);
  echo(report);
  try {
    roll_back();
  } catch (const std::exception&) {
    session_.reset();  // closing the connection drops the transaction
  }
  std::fflush(stdout);
  return exit_nothing_committed;
}

int Run::finish_failed_connect(const db::Outcome& failure) {
  sql_error(failure);
  return exit_nothing_committed;
}

int Run::finish(bool dry_run) {
  settle();
  check_transaction();
  if (replacing_)
    echo(text_of("\n\n Records : %d new, %d replaced, %d unchanged", records_new_, records_replaced_,
                 records_unchanged_));
  log("\n");
  echo("\n\n");
  std::fclose(log_);
  log_ = nullptr;
  output_.close_log();
  echo("\n Disconnecting from ORACLE ...\n\n");
  const bool clean = sql_errors_ == 0;
  db::Outcome outcome = dry_run ? session_->rollback() : session_->commit();
  if (outcome.failed()) {
    // The log is closed by now: the report goes to the console only.
    echo(sql_error_report(outcome));
    return exit_nothing_committed;
  }
  if (dry_run) echo("\n Dry run: rolled back, nothing was committed.\n\n");
  return clean ? exit_clean : exit_committed_with_errors;
}

void refuse_removed_parts(Run& run, const Fields& record, std::string_view field, std::string_view parts,
                          std::string_view statement, std::initializer_list<db::Bind> inputs,
                          std::initializer_list<db::Bind> part_outputs,
                          const std::function<std::optional<std::string>()>& part_of_row) {
  std::string sta, net, ondate, users;
  std::vector<db::Bind> outputs{db::bind(sta), db::bind(net), db::bind(ondate)};
  outputs.insert(outputs.end(), part_outputs.begin(), part_outputs.end());
  run.each_row(statement, std::span<const db::Bind>(inputs.begin(), inputs.size()), outputs, [&] {
    const std::optional<std::string> part = part_of_row();
    if (part)
      users += text_of("%s%s.%s %s (%s)", users.empty() ? "" : ", ", net.c_str(), sta.c_str(), ondate.c_str(),
                       part->c_str());
  });
  if (!users.empty())
    record.fail(field,
                "the replacement takes away " + std::string(parts) + " that stored station epochs use: " + users);
}

}  // namespace respdb
