#pragma once
// The frame every loader runs in. run_loader takes the program from its
// command line to its exit status: the options and the program's own words,
// the settings, Error.log and the table file, the connect, the reading loop.
// A Run is the loader's side of it: the transaction, the SQL error count, the
// abort sequence and the end of run.
//
// All console and Error.log output goes through the run's held output
// (held_output.h): a statement whose result the loader does not read may still
// be in flight when the next line is echoed, and what follows it waits until
// it has completed.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bind.h"
#include "session.h"
#include "held_output.h"
#include "program.h"
#include "settings.h"
#include "table_file.h"

namespace respdb {

struct Program {
  std::string_view name;
  // The table file the program reads; for a program whose command line names
  // it, the name --help gives it.
  std::string_view table_file;
  std::string_view summary;  // one line for --help
  // The keywords that start a record at the top level of the table file. A
  // line the records' counts announce may not start with one (TableFile::expect).
  std::vector<std::string> record_keywords = {};

  // A program that takes words of its own on its command line (those that
  // are not options) reads them here into the name of its table file, or
  // returns nullopt when they do not fit. Without it the program takes none
  // and reads `table_file`.
  std::function<std::optional<std::string>(const std::vector<std::string>&)> table_file_from_words = {};
  std::string_view words_synopsis = {};  // the words, for --help's usage line
  std::string_view usage = {};           // when the words do not fit; else "NAME [--dry-run]"
  // What is wrong with words that do not fit, and the form they take: a line
  // for standard error after the usage text.
  std::function<std::string(const std::vector<std::string>&)> words_advice = {};
};

class Run;
// Called for every line the reading loop reads at the top level.
using RecordHandler = std::function<void(Run&, const Line&)>;
// Called once the reading loop has read the last line, before the run ends:
// a loader whose record goes on past its own line (a record that the lines
// after it may still add to) settles it there.
using EndOfTableHandler = std::function<void(Run&)>;

// Runs a loader from its command line to its exit status.
int run_loader(int argc, char** argv, const Program& program, const RecordHandler& handle_line,
               const EndOfTableHandler& end_of_table = {});

// Where the abort sequence writes its message.
enum class Channel { console, log };

class Run {
 public:
  Run(TableFile& table, std::FILE* log, std::unique_ptr<db::Session> session, Settings settings = {});
  ~Run();

  TableFile& table() { return table_; }
  const Settings& settings() const { return settings_; }
  // The fields of a line that outlives them, or of a line they keep.
  Fields fields(const Line& line) const { return Fields(table_, line); }
  Fields fields(Line&& line) const { return Fields(table_, std::move(line)); }

  // Echo lines and messages, in the exact texts the records give.
  void echo(std::string_view text);
  void log(std::string_view text);

  // A statement whose outcome the loader does not read: an SQL error is
  // reported at its place in the output and the run goes on. Returns the
  // statement's number among those sent this way, counted from 0.
  std::uint64_t modify(std::string_view statement, std::initializer_list<db::Bind> binds);
  // A single-row SELECT … INTO: an SQL error is reported here; the caller reads
  // the code (ok, no row, error) and its outputs.
  db::Code select(std::string_view statement, std::initializer_list<db::Bind> binds);
  // The same for a statement whose errors are the caller's to judge (the date
  // conversion): nothing is reported.
  db::Outcome ask(std::string_view statement, std::initializer_list<db::Bind> binds);

  // For a loader that uses the session beyond these calls (siteload sends
  // rows under a parent row and asks its look-ups together): the session,
  // what it sends and what it asks. A statement sent without waiting goes
  // through send(), so that its report has its place; the outcomes of
  // look-ups go through judge().
  db::Session& session() { return *session_; }
  // `send_one(session)` sends one statement without waiting (as
  // db::Session::send_under does), which the run reports as modify() does.
  // Returns its number among the statements sent so far, counted from 0.
  template <class Send>
  std::uint64_t send(const Send& send_one) {
    output_.hold_place();
    send_one(*session_);
    check_transaction();
    return session_->sent() - 1;
  }
  // Outcomes of look-ups asked of the session, judged as ask() judges its
  // own: a lost transaction is reported and ends the run.
  void judge(std::span<const db::Outcome> outcomes);
  // Completes every statement in flight: their reports are out, and the
  // session knows whether each failed (db::Session::completed_failed).
  void settle();

  // Answers the database gives the same way throughout the run, kept so that
  // a loader waits for each once.
  struct Remembered {
    // Years whose days the client's calendar was seen to date as the database does.
    std::set<std::string, std::less<>> calendar_years;
  };
  Remembered& remembered() { return remembered_; }

  // Every row of a query, its select list read into `outputs`, handed to
  // `each` in turn. An SQL error is reported and ends the rows.
  void each_row(std::string_view statement, std::initializer_list<db::Bind> inputs,
                std::initializer_list<db::Bind> outputs, const std::function<void()>& each);
  // The same over binds the caller puts together.
  void each_row(std::string_view statement, std::span<const db::Bind> inputs, std::span<const db::Bind> outputs,
                const std::function<void()>& each);

  // --replace: a record whose key is already stored replaces the stored one.
  // The loader says, after each record's echo, what became of the record, and
  // the end of the run gives the counts. `indent` is that of the record's echo
  // line (a record named among the lines of another, such as a FIR filter in
  // a filter sequence, is indented as its line is).
  enum class RecordStatus { new_record, replaced, unchanged };
  bool replacing() const { return replacing_; }
  void set_replacing(bool replacing) { replacing_ = replacing; }
  void record_status(RecordStatus status, std::string_view indent = " ");

  // Holds the named lock to the end of the run (see db::Session::hold_lock);
  // a failure is reported.
  void hold_lock(std::string_view name);

  // The abort sequence: ends the run (RunAborted) with the message on
  // `channel`, rollback, exit with `status`.
  [[noreturn]] static void abort(std::string_view message, Channel channel, int status);

  // Ends the run after the reading loop; returns the exit status.
  int finish(bool dry_run);
  // Ends the run on an error (bad input, an abort, a lost transaction): its
  // report, rollback; returns its exit status.
  int end(const RunAborted& ended);
  // A fault of the program itself (a std::exception nothing else caught): the
  // output held so far, the report with the table line reached, rollback,
  // exit status 1.
  int fail_internal(std::string_view what);
  // The connect failed: its SQL error report, exit status 1.
  int finish_failed_connect(const db::Outcome& failure);

 private:
  void completed(const db::Outcome& outcome);
  void sql_error(const db::Outcome& outcome);
  void check_transaction();
  bool end_at_lost_transaction();
  void roll_back();

  Settings settings_;
  TableFile& table_;
  std::FILE* log_;
  std::unique_ptr<db::Session> session_;
  HeldOutput output_;
  int sql_errors_ = 0;
  bool transaction_lost_ = false;
  Remembered remembered_;
  std::set<std::string, std::less<>> locks_held_;
  bool replacing_ = false;
  int records_new_ = 0, records_replaced_ = 0, records_unchanged_ = 0;
};

// --replace: a stored record's part (a sensor's component, a datalogger's
// module) is what station epochs use by its number, so a replacement that takes
// it away is refused while a stored epoch uses it. `statement` selects each
// use: the epoch's sta, net and ondate, then `part_outputs`; `part_of_row`
// names the row's part ("channel 2"), or gives nullopt for one the replacement
// keeps. The report, at `field` of the record's line, names every use in the
// order of the rows, "NET.STA ONDATE (part)", after "the replacement takes away
// `parts` that stored station epochs use: ".
void refuse_removed_parts(Run& run, const Fields& record, std::string_view field, std::string_view parts,
                          std::string_view statement, std::initializer_list<db::Bind> inputs,
                          std::initializer_list<db::Bind> part_outputs,
                          const std::function<std::optional<std::string>()>& part_of_row);

}  // namespace respdb
