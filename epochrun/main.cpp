// epochrun: lists the epochs of a station, or starts the response generator
// respbuild once for every epoch of a time range, in the order of their start.
// It reads the database and writes nothing to it, so it holds no write lock:
// loaders, and the generator itself, work on the database while it walks.

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "argument_advice.h"
#include "session.h"
#include "generator.h"
#include "program.h"
#include "settings.h"
#include "stations.h"
#include "text.h"


namespace {

namespace db = respdb::db;

using respdb::text_of;

const char* const usage_text =
    "\n\n epochrun <sta.net[:chan]> [<YYYY/MM/DD> <HH:MM:SS> <YYYY/MM/DD> <HH:MM:SS>]\n\n";
const char* const network_missing = "\n Error: Network code missing.\n\n";

void console(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void print_help() {
  console(
      "epochrun — lists a station's epochs, or runs respbuild for each epoch of a time range\n\n"
      "usage: epochrun sta.net[:chan] [YYYY/MM/DD HH:MM:SS YYYY/MM/DD HH:MM:SS]\n"
      "       epochrun --stations | --help | --version\n\n"
      "With the station alone, lists its epochs. With a start and an end, starts\n"
      "respbuild (found on PATH) once for each of the station's epochs from the one\n"
      "that holds the start to the one that holds the end, with the first argument\n"
      "as typed and the epoch's start date and time. Writes nothing to the database.\n\n"
      "  --stations  list every stored station as STA.NET, one a line\n\n" +
      std::string(respdb::settings_help) +
      "\nExit status: 0 done; 1 database error, no epoch for the range, or standard\n"
      "output could not be written; 2 wrong arguments; 3 done, but some respbuild\n"
      "runs failed (see above). SIGTERM, SIGINT or SIGHUP ends a running respbuild\n"
      "first, then epochrun, as the signal says.\n");
}

struct Station {
  std::string sta2;  // the station code, in upper case
  std::string net2;  // the network code, in upper case
};

std::string upper(std::string code) {
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return code;
}

// The codes of the first argument, sta.net[:chan], or the message that refuses
// it. The codes are counted as typed, against the fields of the station table.
std::variant<Station, std::string> read_station(const std::string& argument) {
  const auto point = argument.find('.');
  const auto colon = argument.find(':');
  if (point == std::string::npos || colon < point) return network_missing;
  const std::string sta = argument.substr(0, point);
  const std::string net = argument.substr(point + 1, colon == std::string::npos ? colon : colon - point - 1);
  if (sta.empty()) return "\n Error: Station code missing.\n\n";
  if (net.empty()) return network_missing;
  if (sta.size() > 6) return text_of("\n Error: Station code %s is longer than 6 characters.\n\n", sta.c_str());
  if (net.size() > 8) return text_of("\n Error: Network code %s is longer than 8 characters.\n\n", net.c_str());
  return Station{upper(sta), upper(net)};
}

// The longest a respbuild run may take, in seconds (none when the setting is
// empty), or the message that refuses the setting. The bound, some 31 years,
// keeps the deadline within the clock's range.
std::variant<std::optional<long>, std::string> read_longest_run(const std::string& setting) {
  constexpr long most_seconds = 1000000000;
  if (setting.empty()) return std::optional<long>();
  long seconds = 0;
  const auto read = std::from_chars(setting.data(), setting.data() + setting.size(), seconds);
  if (read.ec != std::errc() || read.ptr != setting.data() + setting.size() || seconds < 1 || seconds > most_seconds)
    return text_of("the longest respbuild run (RESPDB_GENERATOR_TIMEOUT, generator_timeout) \"%s\" is not a "
                   "whole number of seconds from 1 to %ld",
                   setting.c_str(), most_seconds);
  return std::optional<long>(seconds);
}

// The message that refuses a date or time argument too long to be one; the
// database judges the rest.
std::string refused_range(const std::vector<std::string>& range) {
  for (std::size_t i = 0; i < range.size(); ++i) {
    const bool date = i % 2 == 0;
    if (range[i].size() > (date ? 10u : 8u))
      return text_of(date ? "\n Error: Date argument %s is longer than 10 characters.\n\n"
                          : "\n Error: Time argument %s is longer than 8 characters.\n\n",
                     range[i].c_str());
  }
  return "";
}

// The session of one run. Any failed statement ends the run through the SQL
// error report: rollback, exit status 1.
class Walk {
 public:
  explicit Walk(std::unique_ptr<db::Session> session) : session_(std::move(session)) {}

  void select(std::string_view statement, std::initializer_list<db::Bind> binds) {
    check(session_->execute(statement, binds));
  }

  std::unique_ptr<db::Cursor> open(std::string_view statement, std::initializer_list<db::Bind> binds) {
    db::Outcome opened;
    std::unique_ptr<db::Cursor> cursor = session_->open(statement, binds, opened);
    check(opened);
    return cursor;
  }

  // The next row into `outputs`; false after the last.
  bool fetch(db::Cursor& cursor, std::initializer_list<db::Bind> outputs) {
    const db::Outcome fetched = cursor.fetch(outputs);
    if (fetched.code == db::Code::no_row) return false;
    check(fetched);
    return true;
  }

  double nominal(std::string date) {
    double time = 0;
    select("select KRONAL.STRING2NOMINAL(:b0) into :b1  from DUAL ", {db::bind(date), db::bind(time)});
    return time;
  }

  // The message, rollback, exit status 1.
  int stop(const char* message) {
    console(message);
    session_->rollback();
    return respdb::exit_nothing_committed;
  }

  db::Session& session() { return *session_; }

  // The session ends with a commit, though it wrote nothing.
  void commit() { check(session_->commit()); }

 private:
  void check(const db::Outcome& outcome) {
    if (!outcome.failed()) return;
    console(respdb::sql_error_report(outcome));
    session_->rollback();
    throw respdb::RunAborted{respdb::exit_nothing_committed};
  }

  std::unique_ptr<db::Session> session_;
};

int list_epochs(Walk& walk, Station& station) {
  std::string sta, net, ondate, offdate;
  auto cursor = walk.open("select sta ,net ,ondate ,offdate  from station where (sta=:b0 and net=:b1) order by ondate",
                          {db::bind(station.sta2), db::bind(station.net2)});
  bool listed = false;
  while (walk.fetch(*cursor, {db::bind(sta), db::bind(net), db::bind(ondate), db::bind(offdate)})) {
    console(text_of("\n %s\t%s\t%s\t%s", sta.c_str(), net.c_str(), ondate.c_str(), offdate.c_str()));
    listed = true;
  }
  cursor.reset();
  if (!listed) epochrun::note_station_not_stored(walk.session(), station.sta2, station.net2);
  console("\n\n Disconnecting from ORACLE ...\n\n");
  walk.commit();
  return respdb::exit_clean;
}

// Walks the station's epochs from the one that holds the start to the one that
// holds the end and runs respbuild for each.
int generate(Walk& walk, Station& station, const std::string& argument, const std::vector<std::string>& range,
             std::optional<long> longest_run) {
  std::string sdate = range[0] + " " + range[1];
  std::string edate = range[2] + " " + range[3];
  const double tsdate = walk.nominal(sdate);
  const double tedate = walk.nominal(edate);
  std::string mindate, maxdate;
  walk.select("select min(ondate) into :b0  from station ", {db::bind(mindate)});
  walk.select("select max(offdate) into :b0  from station ", {db::bind(maxdate)});
  // An empty station table has no dates to compare with.
  const bool table_empty = mindate.empty();
  const double tmindate = table_empty ? 0 : walk.nominal(mindate);
  const double tmaxdate = table_empty ? 0 : walk.nominal(maxdate);
  if (tsdate > tedate) return walk.stop("\n End date has to be greater than start date.\n\n");
  if (table_empty || tsdate > tmaxdate || tedate < tmindate)
    return walk.stop("\n No data found for this station at this date.\n\n");

  // Every epoch that holds the start (or the end) counts, epochs that meet or
  // overlap included; where none holds it, the range keeps the requested date.
  std::string ondate, offdate;
  walk.select(
      "select min(ondate) into :b0  from station where ((sta=:b1 and net=:b2) and :b3 between ondate and offdate)",
      {db::bind(ondate), db::bind(station.sta2), db::bind(station.net2), db::bind(sdate)});
  if (ondate.empty()) ondate = sdate;
  walk.select(
      "select max(offdate) into :b0  from station where ((sta=:b1 and net=:b2) and :b3 between ondate and offdate)",
      {db::bind(offdate), db::bind(station.sta2), db::bind(station.net2), db::bind(edate)});
  if (offdate.empty()) offdate = edate;

  auto cursor = walk.open(
      "select ondate ,offdate  from station where (((sta=:b0 and net=:b1) and ondate>=:b2) and offdate<=:b3) "
      "order by ondate",
      {db::bind(station.sta2), db::bind(station.net2), db::bind(ondate), db::bind(offdate)});
  std::string epoch_on, epoch_off;
  bool generator_failed = false, walked = false;
  while (walk.fetch(*cursor, {db::bind(epoch_on), db::bind(epoch_off)})) {
    walked = true;
    console(text_of("\n Populating response for time interval %s --> %s\n", epoch_on.c_str(), epoch_off.c_str()));
    if (auto failure = epochrun::run_generator(argument, epoch_on, longest_run)) {
      console(*failure);
      generator_failed = true;
    }
  }
  cursor.reset();
  if (!walked) epochrun::note_station_not_stored(walk.session(), station.sta2, station.net2);
  console("\n\n");
  console("\n Disconnecting from ORACLE ...\n\n");
  walk.commit();
  return generator_failed ? respdb::exit_committed_with_errors : respdb::exit_clean;
}

int run(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments) {
    const respdb::CommonOption option = respdb::common_option(a);
    if (option == respdb::CommonOption::help) {
      print_help();
      return respdb::exit_clean;
    }
    if (option == respdb::CommonOption::version) {
      respdb::print_version("epochrun");
      return respdb::exit_clean;
    }
  }
  if (arguments.size() == 1 && arguments[0] == "--stations") return epochrun::list_stations();
  if (arguments.size() != 1 && arguments.size() != 5) {
    console(usage_text);
    respdb::note(epochrun::advice_on_argument_count(arguments));
    return respdb::exit_usage;
  }
  auto read = read_station(arguments[0]);
  if (auto* refused = std::get_if<std::string>(&read)) {
    console(*refused);
    return respdb::exit_usage;
  }
  Station station = std::get<Station>(read);
  const std::vector<std::string> range(arguments.begin() + 1, arguments.end());
  if (std::string refused = refused_range(range); !refused.empty()) {
    console(refused);
    return respdb::exit_usage;
  }
  // The database reports a date it cannot read; this says which argument.
  if (std::string advice = epochrun::advice_on_range(arguments); !advice.empty()) respdb::note(advice);

  respdb::Settings settings;
  if (auto problem = respdb::load_connect_settings(settings)) {
    console("\n Error [" + *problem + "].\n\n");
    return respdb::exit_nothing_committed;
  }
  const auto longest_run = read_longest_run(settings.generator_timeout);
  if (auto* refused = std::get_if<std::string>(&longest_run)) {
    console("\n Error [" + *refused + "].\n\n");
    return respdb::exit_nothing_committed;
  }
  db::Outcome failure;
  db::ConnectOptions read_only;
  read_only.read_only = true;
  std::unique_ptr<db::Session> session = respdb::connect_with(settings, read_only, failure);
  if (!session) {
    console(respdb::sql_error_report(failure));
    respdb::hint_at_failed_connect("epochrun", settings);
    return respdb::exit_nothing_committed;
  }
  console(text_of("\n Connected to ORACLE as user: %s\n\n", settings.user.c_str()));

  Walk walk(std::move(session));
  try {
    return range.empty() ? list_epochs(walk, station) : generate(walk, station, arguments[0], range, std::get<std::optional<long>>(longest_run));
  } catch (const respdb::RunAborted& ended) {
    return ended.status;
  }
}

// The console is the walk's record: when it could not be written whole (a
// file past its size limit, a full disk), the run failed and says so.
int finish_console(int status) {
  const bool flushed = std::fflush(stdout) == 0;
  const std::string reason = flushed ? "" : std::string(": ") + std::strerror(errno);
  if (flushed && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "epochrun: standard output could not be written%s\n", reason.c_str());
  return respdb::exit_nothing_committed;
}

}  // namespace

// A fault of the program itself ends it with a report, not a crash; the
// session is closed by then.
int main(int argc, char** argv) {
  // Neither its console nor a generator's document is cut short by a kill:
  // each failed write is reported.
  respdb::fail_writes_past_size_limit();
  try {
    return finish_console(run(std::vector<std::string>(argv + 1, argv + argc)));
  } catch (const std::exception& error) {
    std::fflush(stdout);
    console(text_of("\n Error [internal error: %s].\n\n", error.what()));
    return respdb::exit_nothing_committed;
  }
}
