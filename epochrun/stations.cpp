/*
 * Queries the station table to list its distinct station and network pairs, and to explain a pair
 * that matches no row. The listing opens a read-only session of its own and ends with a rollback.
 * The note counts rows through its caller's session, at most twice.
 */
#include "stations.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "program.h"
#include "settings.h"

namespace epochrun {
namespace {

namespace db = respdb::db;

// The number of epochs stored for the station, or -1 when the database could
// not tell.
int epochs_stored(db::Session& session, std::string sta, std::string net) {
  std::int32_t count = 0;
  const db::Bind binds[] = {db::bind(count), db::bind(sta), db::bind(net)};
  const db::Outcome counted =
      session.execute("select count(*) into :b0  from station where (sta=:b1 and net=:b2)", binds);
  // Keeps a failed count apart from 0, so that it is not reported as a missing station.
  return counted.failed() ? -1 : count;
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
  std::unique_ptr<db::Cursor> cursor;
  if (session) cursor = session->open("select distinct sta ,net  from station order by sta ,net", {}, outcome);
  std::string sta, net;
  const db::Bind row[] = {db::bind(sta), db::bind(net)};
  // Without a cursor the loop is skipped and outcome keeps what connect_with or open left there;
  // otherwise it holds the fetch that ended the loop.
  while (cursor && (outcome = cursor->fetch(row)).code == db::Code::ok)
    std::printf("%s.%s\n", sta.c_str(), net.c_str());
  cursor.reset();
  if (session) session->rollback();
  if (outcome.failed()) {
    respdb::note("epochrun: " + outcome.message);
    respdb::hint_at_failed_connect("epochrun", settings);
    return respdb::exit_nothing_committed;
  }
  return respdb::exit_clean;
}

void note_station_not_stored(db::Session& session, const std::string& sta2, const std::string& net2) {
  if (epochs_stored(session, sta2, net2) != 0) return;
  std::string line = "epochrun: no station " + sta2 + " of network " + net2 + " is stored";
  // With XN typed as station and ABC as network, this swapped count finds a stored ABC.XN.
  if (epochs_stored(session, net2, sta2) > 0)
    line += "; " + net2 + "." + sta2 + " is (the station code comes first, then the network code)";
  respdb::note(line);
}

}  // namespace epochrun
