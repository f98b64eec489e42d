/*
 * Reports what is wrong with an epoch as a whole, as text lines for the caller to print. The
 * epoch's own dates are compared first; then one query per kind of hardware goes through the same
 * helper, which drops harmless installations and puts the rest as messages into one shared set.
 * The set is turned into lines at the end, so these come out sorted by text, not in query order.
 */
#include "epoch_checks.h"

#include <set>

#include "text.h"

namespace respbuild {
namespace {

using db::bind;
using respdb::text_of;

struct Installation {
  std::string serial_nb, sta, net;
  Period period;
};

// The end is exclusive: a period that ends at the instant another starts does not overlap it.
// Dates are compared as text, so their text order must be their time order.
bool overlap(const Period& a, const Period& b) { return a.ondate < b.offdate && b.ondate < a.offdate; }

// A sensor, filter-amplifier or datalogger is one piece of hardware by its
// serial number, whatever the periods of its rows: every installation of
// each one this epoch installs, at any station.
std::vector<Installation> installations(Database& db, const EpochRow& epoch, std::string_view statement) {
  std::vector<Installation> found;
  Installation row;
  std::string sta = epoch.sta, net = epoch.net, ondate = epoch.period.ondate;
  // Binding is by position: a statement passed here must take station, network and ondate, and
  // select the five columns in this order.
  db.each_row(statement, {bind(sta), bind(net), bind(ondate)},
              {bind(row.serial_nb), bind(row.sta), bind(row.net), bind(row.period.ondate), bind(row.period.offdate)},
              [&] { found.push_back(row); });
  return found;
}

void shared_hardware(Database& db, const EpochRow& epoch, const char* what, std::string_view statement,
                     std::set<std::string>& messages) {
  for (const Installation& other : installations(db, epoch, statement)) {
    // The query also returns this epoch's own installations, and other epochs of the same station;
    // neither counts as sharing.
    if ((other.sta == epoch.sta && other.net == epoch.net) || !overlap(other.period, epoch.period)) continue;
    // Joined rows can repeat: three matching rows here and three there give nine results, but one
    // message in the set.
    messages.insert(text_of("%s %s is installed at %s.%s from %s to %s as well", what, other.serial_nb.c_str(),
                            other.net.c_str(), other.sta.c_str(), other.period.ondate.c_str(),
                            other.period.offdate.c_str()));
  }
}

}  // namespace

std::vector<std::string> epoch_findings(Database& db, const EpochRow& epoch) {
  const std::string subject = epoch.net + "." + epoch.sta + " " + epoch.period.ondate + ": ";
  std::vector<std::string> lines;
  // The loaders refuse such an epoch; one stored before they did stays.
  if (!(epoch.period.offdate > epoch.period.ondate))
    lines.push_back(subject + text_of("epoch: the epoch ends %s, not after its start", epoch.period.offdate.c_str()));

  std::set<std::string> shared;
  // Going from s to u by serial number also finds the same sensor stored under another sensor_id.
  shared_hardware(db, epoch, "sensor",
                  "select s.serial_nb ,o.sta ,o.net ,o.ondate ,o.offdate  from Station_Sensor t ,Sensor s ,Sensor u ,"
                  "Station_Sensor o where ((((t.sta=:b0 and t.net=:b1) and t.ondate=:b2) and s.sensor_id=t.sensor_id) "
                  "and u.serial_nb=s.serial_nb) and o.sensor_id=u.sensor_id",
                  shared);
  shared_hardware(db, epoch, "filter-amplifier",
                  "select s.serial_nb ,o.sta ,o.net ,o.ondate ,o.offdate  from Station_Filamp t ,Filamp s ,Filamp u ,"
                  "Station_Filamp o where ((((t.sta=:b0 and t.net=:b1) and t.ondate=:b2) and s.filamp_id=t.filamp_id) "
                  "and u.serial_nb=s.serial_nb) and o.filamp_id=u.filamp_id",
                  shared);
  shared_hardware(db, epoch, "datalogger",
                  "select s.serial_nb ,o.sta ,o.net ,o.ondate ,o.offdate  from Station_Datalogger t ,Datalogger s ,"
                  "Datalogger u ,Station_Datalogger o where ((((t.sta=:b0 and t.net=:b1) and t.ondate=:b2) and "
                  "s.data_id=t.data_id) and u.serial_nb=s.serial_nb) and o.data_id=u.data_id",
                  shared);
  for (const std::string& message : shared) lines.push_back(subject + "equipment-dates: " + message);
  return lines;
}

}  // namespace respbuild
