// epochrun: lists the epochs of a station, or starts the response generator
// respbuild once for every epoch of a time range, in the order of their start.
// It reads the database and writes nothing to it, so it holds no write lock:
// loaders, and the generator itself, work on the database while it walks.

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "argument_advice.h"
#include "session.h"
#include "generator.h"
#include "program.h"
#include "read_only_database.h"
#include "settings.h"
#include "station_argument.h"
#include "stations.h"
#include "text.h"


namespace {

namespace db = respdb::db;

using respdb::text_of;

const char* const usage_text =
    "\n\n epochrun <sta.net[:chan]> [<YYYY/MM/DD> <HH:MM:SS> <YYYY/MM/DD> <HH:MM:SS>]\n\n";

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

// The message that refuses the first argument, or nothing. The channel
// codes are respbuild's to judge.
std::optional<std::string> refused_station(const respdb::StationArgument& station) {
  if (station.fault == respdb::StationArgument::Fault::none) return std::nullopt;
  std::string sentence = station.problem;
  sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
  return "\n Error: " + sentence + ".\n\n";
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

double nominal(respdb::ReadOnlyDatabase& db, std::string date) {
  double time = 0;
  db.find("select KRONAL.STRING2NOMINAL(:b0) into :b1  from DUAL ", {db::bind(date), db::bind(time)});
  return time;
}

// The message, rollback, exit status 1.
int stop(respdb::ReadOnlyDatabase& db, const char* message) {
  console(message);
  db.session().rollback();
  return respdb::exit_nothing_committed;
}

// The session ends with a commit, though it wrote nothing.
void commit(respdb::ReadOnlyDatabase& db) {
  if (const db::Outcome committed = db.session().commit(); committed.failed())
    throw respdb::DatabaseFailure{committed};
}

int list_epochs(respdb::ReadOnlyDatabase& db, respdb::StationArgument& station) {
  std::string sta, net, ondate, offdate;
  bool listed = false;
  db.each_row("select sta ,net ,ondate ,offdate  from station where (sta=:b0 and net=:b1) order by ondate",
              {db::bind(station.sta), db::bind(station.net)},
              {db::bind(sta), db::bind(net), db::bind(ondate), db::bind(offdate)}, [&] {
                console(text_of("\n %s\t%s\t%s\t%s", sta.c_str(), net.c_str(), ondate.c_str(), offdate.c_str()));
                listed = true;
              });
  if (!listed) epochrun::note_station_not_stored(db, station.sta, station.net);
  console("\n\n Disconnecting from ORACLE ...\n\n");
  commit(db);
  return respdb::exit_clean;
}

// Walks the station's epochs from the one that holds the start to the one that
// holds the end and runs respbuild for each.
int generate(respdb::ReadOnlyDatabase& db, respdb::StationArgument& station, const std::string& argument, const std::vector<std::string>& range,
             std::optional<long> longest_run) {
  std::string sdate = range[0] + " " + range[1];
  std::string edate = range[2] + " " + range[3];
  const double tsdate = nominal(db, sdate);
  const double tedate = nominal(db, edate);
  std::string mindate, maxdate;
  db.find("select min(ondate) into :b0  from station ", {db::bind(mindate)});
  db.find("select max(offdate) into :b0  from station ", {db::bind(maxdate)});
  // An empty station table has no dates to compare with.
  const bool table_empty = mindate.empty();
  const double tmindate = table_empty ? 0 : nominal(db, mindate);
  const double tmaxdate = table_empty ? 0 : nominal(db, maxdate);
  if (tsdate > tedate) return stop(db, "\n End date has to be greater than start date.\n\n");
  if (table_empty || tsdate > tmaxdate || tedate < tmindate)
    return stop(db, "\n No data found for this station at this date.\n\n");

  // Every epoch that holds the start (or the end) counts, epochs that meet or
  // overlap included; where none holds it, the range keeps the requested date.
  std::string ondate, offdate;
  db.find("select min(ondate) into :b0  from station where ((sta=:b1 and net=:b2) and :b3 between ondate and offdate)",
          {db::bind(ondate), db::bind(station.sta), db::bind(station.net), db::bind(sdate)});
  if (ondate.empty()) ondate = sdate;
  db.find("select max(offdate) into :b0  from station where ((sta=:b1 and net=:b2) and :b3 between ondate and offdate)",
          {db::bind(offdate), db::bind(station.sta), db::bind(station.net), db::bind(edate)});
  if (offdate.empty()) offdate = edate;

  std::string epoch_on, epoch_off;
  bool generator_failed = false, walked = false;
  db.each_row(
      "select ondate ,offdate  from station where (((sta=:b0 and net=:b1) and ondate>=:b2) and offdate<=:b3) "
      "order by ondate",
      {db::bind(station.sta), db::bind(station.net), db::bind(ondate), db::bind(offdate)},
      {db::bind(epoch_on), db::bind(epoch_off)}, [&] {
        walked = true;
        console(text_of("\n Populating response for time interval %s --> %s\n", epoch_on.c_str(), epoch_off.c_str()));
        if (auto failure = epochrun::run_generator(argument, epoch_on, longest_run)) {
          console(*failure);
          generator_failed = true;
        }
      });
  if (!walked) epochrun::note_station_not_stored(db, station.sta, station.net);
  console("\n\n");
  console("\n Disconnecting from ORACLE ...\n\n");
  commit(db);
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
  respdb::StationArgument station = respdb::read_station_argument(arguments[0]);
  if (auto refused = refused_station(station)) {
    console(*refused);
    return respdb::exit_usage;
  }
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

  // Any failed statement ends the walk with the SQL error report, rollback,
  // exit status 1.
  respdb::ReadOnlyDatabase db(*session);
  try {
    return range.empty() ? list_epochs(db, station)
                         : generate(db, station, arguments[0], range, std::get<std::optional<long>>(longest_run));
  } catch (const respdb::DatabaseFailure& failed) {
    console(respdb::sql_error_report(failed.outcome));
    session->rollback();
    return respdb::exit_nothing_committed;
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
