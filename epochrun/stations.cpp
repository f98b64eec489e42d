/*
 * Reads the station table through a read-only view, to list its stations or to explain why a typed
 * one is missing. The listing opens its own session and reports failures through its exit status,
 * while the note borrows the caller's database and stays silent when a count fails.
 */
#include "stations.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "program.h"
#include "read_only_database.h"
#include "settings.h"

namespace epochrun {
namespace {

namespace db = respdb::db;

// The number of epochs stored for the station, or -1 when the database could
// not tell.
int epochs_stored(respdb::ReadOnlyDatabase& db, std::string sta, std::string net) {
  std::int32_t count = 0;
  try {
    db.find("select count(*) into :b0  from station where (sta=:b1 and net=:b2)",
            {db::bind(count), db::bind(sta), db::bind(net)});
  } catch (const respdb::DatabaseFailure&) {
    return -1;
  }
  return count;
}

}  // namespace

int list_stations() {
  respdb::Settings settings;
  if (auto problem = respdb::load_connect_settings(settings)) {
    respdb::note("epochrun: " + *problem);
    return respdb::exit_nothing_committed;
  }
  db::ConnectOptions read_only;
  read_only.read_only = true;
  db::Outcome outcome;
  std::unique_ptr<db::Session> session = respdb::connect_with(settings, read_only, outcome);
  if (session) {
    respdb::ReadOnlyDatabase db(*session);
    std::string sta, net;
    try {
      // A station with three epochs has three rows, so distinct keeps it to one line. Each row is
      // read into sta and net before the callback prints them.
      db.each_row("select distinct sta ,net  from station order by sta ,net", {}, {db::bind(sta), db::bind(net)},
                  [&] { std::printf("%s.%s\n", sta.c_str(), net.c_str()); });
    } catch (const respdb::DatabaseFailure& failed) {
      // Shares the variable the connect filled, so the rollback still runs and one check below
      // reports either failure.
      outcome = failed.outcome;
    }
    session->rollback();
  }
  if (outcome.failed()) {
    respdb::note("epochrun: " + outcome.message);
    respdb::hint_at_failed_connect("epochrun", settings);
    return respdb::exit_nothing_committed;
  }
  return respdb::exit_clean;
}

void note_station_not_stored(respdb::ReadOnlyDatabase& db, const std::string& sta2, const std::string& net2) {
  // A failed count is -1 and leaves here too.
  if (epochs_stored(db, sta2, net2) != 0) return;
  std::string line = "epochrun: no station " + sta2 + " of network " + net2 + " is stored";
  // Typed as XN ABC, this looks for station ABC of network XN and suggests ABC.XN; a failed count
  // only drops the suggestion.
  if (epochs_stored(db, net2, sta2) > 0)
    line += "; " + net2 + "." + sta2 + " is (the station code comes first, then the network code)";
  respdb::note(line);
}

}  // namespace epochrun
