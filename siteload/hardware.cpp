// The hardware of a station epoch: sensors with their components,
// filter-amplifiers and digitizers with their channels. Each row names the
// item and channel its signal goes to; the logical channels follow these
// links back to the sensor.

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "epoch.h"
#include "text.h"

namespace siteload {
namespace {

using respdb::Run;
using respdb::text_of;

// Components hang under their own sensor's row, so a refused sensor takes its components with it
// while the other sensors of the block are unaffected.
void load_components(Run& run, Epoch& epoch, Sensor& s, const ParentRow& sensor_row) {
  for (std::int32_t j = 1; j <= s.nb_component; ++j) {
    Component& c = epoch.block.at(s.components, j);
    run.echo(text_of("\n\t\t Component %d: %d %s %f %f %d %c", c.channel_nb, c.pdn, c.dtyp.c_str(),
                     static_cast<double>(c.az), static_cast<double>(c.dip), c.pdch, c.pdtyp));
    // The next_hard columns say where the signal goes: 'F', 1, 2 means channel 2 of
    // filter-amplifier 1, and 'D' in place of 'F' means a digitizer. Tracing searches by these
    // three values.
    insert_under(
        run, sensor_row,
        "insert into Station_Sensor_Component(sta,net,sensor_nb,component_nb,next_hard_type,next_hard_nb,"
        "next_hard_pchannel,azimuth,dip,ondate,offdate,lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9,"
        ":b10,sysdate )",
        {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(s.sensor_nb), db::bind(c.channel_nb),
         db::bind(c.pdtyp), db::bind(c.pdn), db::bind(c.pdch), db::bind(c.az), db::bind(c.dip),
         db::bind(epoch.block.s_dat), db::bind(epoch.block.e_dat)});
    // Read only once every statement of the block is known to have succeeded.
    epoch.path.sensor_components.insert({{c.pdtyp, c.pdn, c.pdch}, {s.sensor_nb, c.channel_nb}});
  }
}

}  // namespace

// Answers from `known.hardware` first, which earlier epochs or the look-ups made ahead for this
// block may have filled. The key must be built in the same order as in add_hardware_look_ups:
// statement, serial number, on-date.
std::int32_t find_by_serial(Run& run, std::string_view statement, std::string& serial_nb, Epoch& epoch,
                            const char* not_found) {
  std::string& s_dat = epoch.block.s_dat;
  auto key = std::make_tuple(statement, serial_nb, s_dat);
  if (auto found = epoch.known.hardware.find(key); found != epoch.known.hardware.end()) return found->second;
  std::int32_t id = 0;
  // The on-date is bound twice because the statement uses :b2 twice. Any outcome but ok, an SQL
  // error as well as no row, ends the run, so an identifier that was not found never reaches the
  // cache.
  if (run.select(statement, {db::bind(id), db::bind(serial_nb), db::bind(s_dat), db::bind(s_dat)}) != db::Code::ok)
    run.abort(text_of(not_found, serial_nb.c_str(), s_dat.c_str()), respdb::Channel::console,
              respdb::exit_nothing_committed);
  epoch.known.hardware.emplace(std::move(key), id);
  return id;
}

// Sensors are stored under the number the file gives them, while filter-amplifiers and digitizers
// are numbered by their place in the block.
void load_sensors(Run& run, Epoch& epoch) {
  Block& block = epoch.block;
  for (std::int32_t i = 1; i <= block.nb_sensor; ++i) {
    Sensor& s = block.at(block.sensors, i);
    const Station& at = epoch.station;
    // Only the position comes from the station in the short form; the depth is always the sensor's
    // own.
    float slat = s.at_station ? at.lat : s.slat, slon = s.at_station ? at.lon : s.slon,
          selev = s.at_station ? at.elev : s.selev;
    run.echo(text_of("\n\t Sensor %d: %s\t%f\t%d", s.sensor_nb, s.sensor_sn.c_str(), static_cast<double>(s.depth),
                     s.nb_component));
    std::int32_t sensor_id =
        find_by_serial(run, sensor_by_serial, s.sensor_sn, epoch, "\n\n Error: Couldn't find sensor [%s:%s].\n\n");
    // Kept for the message signal_unit gives when a component has no unit, where only the
    // identifier is at hand.
    epoch.sensor_serials[sensor_id] = s.sensor_sn;
    ParentRow row(
        run, *epoch.row,
        "insert into Station_Sensor(sta,net,sensor_nb,sensor_id,lat,lon,elev,edepth,nb_component,datumhor,"
        "datumver,ondate,offdate,lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,null ,null ,:b9,:b10,"
        "sysdate )",
        {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(s.sensor_nb), db::bind(sensor_id),
         db::bind(slat), db::bind(slon), db::bind(selev), db::bind(s.depth), db::bind(s.nb_component),
         db::bind(block.s_dat), db::bind(block.e_dat)});
    // A multimap keeps both entries when two sensors share a number; from_path then sees more than
    // one match and leaves the answer to the database.
    epoch.path.sensors.insert({s.sensor_nb, sensor_id});
    load_components(run, epoch, s, row);
  }
  run.echo("\n");
}

// The place `i` becomes filamp_nb, the number a component of type 'F' must give to reach this
// item, so the order of the groups in the file matters.
void load_filamps(Run& run, Epoch& epoch) {
  Block& block = epoch.block;
  for (std::int32_t i = 1; i <= block.nb_filamp; ++i) {
    Filamp& a = block.at(block.filamps, i);
    run.echo(text_of("\n\t Preamplifier %d: %s\t%d", i, a.preamp_sn.c_str(), a.nch));
    std::int32_t filamp_id = find_by_serial(run, filamp_by_serial, a.preamp_sn, epoch,
                                            "\n\n Error: Couldn't find Filter-Amplifier [%s:%s].\n\n");
    insert_under(
        run, *epoch.row,
        "insert into Station_Filamp(sta,net,filamp_nb,filamp_id,nb_pchannel,ondate,offdate,lddate) values "
        "(:b0,:b1,:b2,:b3,:b4,:b5,:b6,sysdate )",
        {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(i), db::bind(filamp_id),
         db::bind(a.nch),
         db::bind(block.s_dat), db::bind(block.e_dat)});
    for (std::int32_t j = 1; j <= a.nch; ++j) {
      FilampChannel& c = block.at(a.channels, j);
      run.echo(text_of("\n\t\t Channel %d: %d\t%d", c.channel_nb, c.dno, c.dch));
      // The type is the literal 'D': a filter-amplifier channel can feed only a digitizer, and
      // tracing therefore passes through at most one filter-amplifier.
      insert_under(
          run, *epoch.row,
          "insert into Station_Filamp_PChannel(sta,net,filamp_nb,pchannel_nb,next_hard_type,next_hard_nb,"
          "next_hard_pchannel,ondate,offdate,lddate) values (:b0,:b1,:b2,:b3,'D',:b4,:b5,:b6,:b7,sysdate )",
          {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(i), db::bind(c.channel_nb),
           db::bind(c.dno), db::bind(c.dch), db::bind(block.s_dat), db::bind(block.e_dat)});
      // Keyed by the receiving end, since tracing runs against the signal: channel 3 of
      // filter-amplifier 1 feeding channel 4 of digitizer 2 is kept as {2, 4} to {1, 3}.
      epoch.path.filamp_channels.insert({{c.dno, c.dch}, {i, c.channel_nb}});
    }
  }
  run.echo("\n");
}

// Digitizers need no look-up by serial number: the row stores the serial number itself, so an
// unknown one does not end the run here.
void load_digitizers(Run& run, Epoch& epoch) {
  Block& block = epoch.block;
  for (std::int32_t i = 1; i <= block.nb_digi; ++i) {
    Digitizer& d = block.at(block.digitizers, i);
    run.echo(text_of("\n\t Digitizer %d: %s\t%d\t%d", i, d.digi_sn.c_str(), d.nb_pri, d.nb_aux));
    insert_under(
        run, *epoch.row,
        "insert into Station_Digitizer(sta,net,digi_nb,serial_nb,nb_pri_pchannel,nb_aux_pchannel,ondate,offdate,"
        "lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,sysdate )",
        {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(i), db::bind(d.digi_sn),
         db::bind(d.nb_pri), db::bind(d.nb_aux), db::bind(block.s_dat), db::bind(block.e_dat)});
    // The counter is as wide as nb_cha, which may exceed the 32-bit range; a narrower one would
    // overflow before reaching the bound.
    for (std::int64_t j = 1; j <= d.nb_cha; ++j) {
      DigitizerChannel& c = block.at(d.channels, j);
      run.echo(text_of("\n\t\t Channel %d (%d): %d\t%s\t%d\t%s", c.channel_nb, c.drch, c.dln, c.dtyp.c_str(),
                       c.dlch, c.pol.c_str()));
      insert_under(
          run, *epoch.row,
          "insert into Station_Digitizer_PChannel(sta,net,digi_nb,pchannel_nb,data_nb,data_pchannel,digi_type,"
          "digi_polarity,digi_channel,ondate,offdate,lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9,"
          ":b10,sysdate )",
          {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(i), db::bind(c.channel_nb),
           db::bind(c.dln), db::bind(c.dlch), db::bind(c.dtyp), db::bind(c.pol), db::bind(c.drch),
           db::bind(block.s_dat), db::bind(block.e_dat)});
      // The start of every trace: datalogger 1, channel 2 fed by digitizer 1, channel 3 is kept as
      // {1, 2} to {1, 3}, and the value found is then the key into the filter-amplifier channels.
      epoch.path.digitizer_channels.insert({{c.dln, c.dlch}, {i, c.channel_nb}});
    }
  }
  run.echo("\n");
}

}  // namespace siteload
