// The hardware of a station epoch: sensors with their components,
// filter-amplifiers and digitizers with their channels. Each row names the
// item and channel its signal goes to; the logical channels follow these
// links back to the sensor.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "epoch.h"
#include "text.h"

namespace siteload {
namespace {

using respdb::Fields;
using respdb::Line;
using respdb::Run;
using respdb::text_of;

constexpr std::size_t text_width = 31;

struct Sensor {
  std::string sensor_sn;
  std::int32_t sensor_nb = 0;
  float slat = 0, slon = 0, selev = 0;
  float depth = 0;
  std::int32_t nb_component = 0;
  std::int32_t sensor_id = 0;
};

struct Filamp {
  std::string preamp_sn;
  std::int32_t nch = 0;
};

struct Digitizer {
  std::string digi_sn;
  std::int32_t nb_pri = 0, nb_aux = 0;
  // Two counts near the integer limit must not overflow into a small count.
  std::int64_t nb_cha = 0;
  // The count the missing channel lines are reported against.
  std::int32_t announced = 0;
};

struct Component {
  std::int32_t channel_nb = 0;
  std::int32_t pdn = 0;
  std::string dtyp;
  float az = 0, dip = 0;
  std::int32_t pdch = 0;
  char pdtyp = 0;
};

// The short form gives the sensor the station's position; the long form its own.
Sensor read_sensor(const Fields& f, const Epoch& epoch) {
  const std::size_t words = f.count();
  if (words == 6 || words == 7)
    f.fail("sensor line", std::to_string(words) + " words: a sensor line has 5 (short form) or 8 (long form)");
  Sensor s;
  s.sensor_sn = f.text(1, "sensor_sn", text_width);
  s.sensor_nb = f.integer(2, "sensor_nb");
  if (words < 8) {
    s.slat = epoch.station.lat;
    s.slon = epoch.station.lon;
    s.selev = epoch.station.elev;
    s.depth = f.real(3, "depth");
    s.nb_component = f.integer(4, "nb_component");
  } else {
    s.slat = f.real(3, "slat");
    s.slon = f.real(4, "slon");
    s.selev = f.real(5, "selev");
    s.depth = f.real(6, "depth");
    s.nb_component = f.integer(7, "nb_component");
  }
  return s;
}

Filamp read_filamp(const Fields& f) {
  Filamp a;
  a.preamp_sn = f.text(1, "preamp_sn", text_width);
  a.nch = f.integer(2, "nch");
  return a;
}

Digitizer read_digitizer(const Fields& f) {
  Digitizer d;
  d.digi_sn = f.text(1, "digi_sn", text_width);
  d.nb_pri = f.integer(2, "nb_pri");
  d.nb_aux = f.integer(3, "nb_aux");
  d.nb_cha = std::int64_t{d.nb_pri} + d.nb_aux;
  d.announced = static_cast<std::int32_t>(std::min<std::int64_t>(d.nb_cha, std::numeric_limits<std::int32_t>::max()));
  return d;
}

// The short form feeds the block's filter-amplifiers when it has any, else a
// digitizer; the long form names the kind by the first character of its
// eighth word.
Component read_component(const Fields& f, const Epoch& epoch) {
  Component c;
  c.channel_nb = f.integer(1, "channel_nb");
  c.pdn = f.integer(2, "pdn");
  c.dtyp = f.text(3, "dtyp", text_width);
  c.az = f.real(4, "az");
  c.dip = f.real(5, "dip");
  c.pdch = f.integer(6, "pdch");
  if (f.has(7))
    c.pdtyp = f.text(7, "pdtyp", text_width)[0];
  else
    c.pdtyp = epoch.nb_filamp != 0 ? 'F' : 'D';
  return c;
}

void load_components(Run& run, Epoch& epoch, Sensor& s, const ParentRow& sensor_row, const Line& sensor_line) {
  for (std::int32_t j = 1; j <= s.nb_component; ++j) {
    const Fields f = run.fields(epoch.lines.take("component line", s.nb_component, sensor_line));
    Component c = read_component(f, epoch);
    run.echo(text_of("\n\t\t Component %d: %d %s %f %f %d %c", c.channel_nb, c.pdn, c.dtyp.c_str(),
                     static_cast<double>(c.az), static_cast<double>(c.dip), c.pdch, c.pdtyp));
    insert_under(
        run, sensor_row,
        "insert into Station_Sensor_Component(sta,net,sensor_nb,component_nb,next_hard_type,next_hard_nb,"
        "next_hard_pchannel,azimuth,dip,ondate,offdate,lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9,"
        ":b10,sysdate )",
        {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(s.sensor_nb), db::bind(c.channel_nb),
         db::bind(c.pdtyp), db::bind(c.pdn), db::bind(c.pdch), db::bind(c.az), db::bind(c.dip),
         db::bind(epoch.s_dat), db::bind(epoch.e_dat)});
    // Read only once every statement of the block is known to have succeeded.
    epoch.path.sensor_components.insert({{c.pdtyp, c.pdn, c.pdch}, {s.sensor_nb, c.channel_nb}});
  }
}

}  // namespace

void read_ahead_hardware(Epoch& epoch, std::vector<SerialLookUp>& look_ups) {
  for (std::int32_t i = 1; i <= epoch.nb_sensor; ++i) {
    const Line& line = epoch.lines.read("sensor line", epoch.nb_sensor, epoch.stinst_line);
    const Sensor s = read_sensor(epoch.lines.fields(line), epoch);
    look_ups.push_back({sensor_by_serial, s.sensor_sn});
    for (std::int32_t j = 1; j <= s.nb_component; ++j) epoch.lines.read("component line", s.nb_component, line);
  }
  for (std::int32_t i = 1; i <= epoch.nb_filamp; ++i) {
    const Line& line = epoch.lines.read("preamplifier line", epoch.nb_filamp, epoch.stinst_line);
    const Filamp a = read_filamp(epoch.lines.fields(line));
    look_ups.push_back({filamp_by_serial, a.preamp_sn});
    for (std::int32_t j = 1; j <= a.nch; ++j) epoch.lines.read("filter-amplifier channel line", a.nch, line);
  }
  for (std::int32_t i = 1; i <= epoch.nb_digi; ++i) {
    const Line& line = epoch.lines.read("digitizer line", epoch.nb_digi, epoch.stinst_line);
    const Digitizer d = read_digitizer(epoch.lines.fields(line));
    for (std::int64_t j = 1; j <= d.nb_cha; ++j) epoch.lines.read("digitizer channel line", d.announced, line);
  }
}

std::int32_t find_by_serial(Run& run, std::string_view statement, std::string& serial_nb, Epoch& epoch,
                            const char* not_found) {
  auto key = std::make_tuple(statement, serial_nb, epoch.s_dat);
  if (auto found = epoch.known.hardware.find(key); found != epoch.known.hardware.end()) return found->second;
  std::int32_t id = 0;
  if (run.select(statement, {db::bind(id), db::bind(serial_nb), db::bind(epoch.s_dat), db::bind(epoch.s_dat)}) !=
      db::Code::ok)
    run.abort(text_of(not_found, serial_nb.c_str(), epoch.s_dat.c_str()), respdb::Channel::console,
              respdb::exit_nothing_committed);
  epoch.known.hardware.emplace(std::move(key), id);
  return id;
}

void load_sensors(Run& run, Epoch& epoch) {
  for (std::int32_t i = 1; i <= epoch.nb_sensor; ++i) {
    const Line line = epoch.lines.take("sensor line", epoch.nb_sensor, epoch.stinst_line);
    Sensor s = read_sensor(run.fields(line), epoch);
    run.echo(text_of("\n\t Sensor %d: %s\t%f\t%d", s.sensor_nb, s.sensor_sn.c_str(), static_cast<double>(s.depth),
                     s.nb_component));
    s.sensor_id = find_by_serial(run, sensor_by_serial, s.sensor_sn, epoch, "\n\n Error: Couldn't find sensor [%s:%s].\n\n");
    epoch.sensor_serials[s.sensor_id] = s.sensor_sn;
    ParentRow row(
        run, *epoch.row,
        "insert into Station_Sensor(sta,net,sensor_nb,sensor_id,lat,lon,elev,edepth,nb_component,datumhor,"
        "datumver,ondate,offdate,lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,null ,null ,:b9,:b10,"
        "sysdate )",
        {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(s.sensor_nb), db::bind(s.sensor_id),
         db::bind(s.slat), db::bind(s.slon), db::bind(s.selev), db::bind(s.depth), db::bind(s.nb_component),
         db::bind(epoch.s_dat), db::bind(epoch.e_dat)});
    epoch.path.sensors.insert({s.sensor_nb, s.sensor_id});
    load_components(run, epoch, s, row, line);
  }
  run.echo("\n");
}

void load_filamps(Run& run, Epoch& epoch) {
  for (std::int32_t i = 1; i <= epoch.nb_filamp; ++i) {
    const Line line = epoch.lines.take("preamplifier line", epoch.nb_filamp, epoch.stinst_line);
    Filamp a = read_filamp(run.fields(line));
    run.echo(text_of("\n\t Preamplifier %d: %s\t%d", i, a.preamp_sn.c_str(), a.nch));
    std::int32_t filamp_id = find_by_serial(run, filamp_by_serial, a.preamp_sn, epoch,
                                            "\n\n Error: Couldn't find Filter-Amplifier [%s:%s].\n\n");
    insert_under(
        run, *epoch.row,
        "insert into Station_Filamp(sta,net,filamp_nb,filamp_id,nb_pchannel,ondate,offdate,lddate) values "
        "(:b0,:b1,:b2,:b3,:b4,:b5,:b6,sysdate )",
        {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(i), db::bind(filamp_id),
         db::bind(a.nch),
         db::bind(epoch.s_dat), db::bind(epoch.e_dat)});
    for (std::int32_t j = 1; j <= a.nch; ++j) {
      const Fields c = run.fields(epoch.lines.take("filter-amplifier channel line", a.nch, line));
      std::int32_t dno = c.integer(2, "dno");
      std::int32_t channel_nb = c.integer(3, "channel_nb");
      std::int32_t dch = c.integer(4, "dch");
      run.echo(text_of("\n\t\t Channel %d: %d\t%d", channel_nb, dno, dch));
      insert_under(
          run, *epoch.row,
          "insert into Station_Filamp_PChannel(sta,net,filamp_nb,pchannel_nb,next_hard_type,next_hard_nb,"
          "next_hard_pchannel,ondate,offdate,lddate) values (:b0,:b1,:b2,:b3,'D',:b4,:b5,:b6,:b7,sysdate )",
          {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(i), db::bind(channel_nb),
           db::bind(dno), db::bind(dch), db::bind(epoch.s_dat), db::bind(epoch.e_dat)});
      epoch.path.filamp_channels.insert({{dno, dch}, {i, channel_nb}});
    }
  }
  run.echo("\n");
}

void load_digitizers(Run& run, Epoch& epoch) {
  for (std::int32_t i = 1; i <= epoch.nb_digi; ++i) {
    const Line line = epoch.lines.take("digitizer line", epoch.nb_digi, epoch.stinst_line);
    Digitizer d = read_digitizer(run.fields(line));
    run.echo(text_of("\n\t Digitizer %d: %s\t%d\t%d", i, d.digi_sn.c_str(), d.nb_pri, d.nb_aux));
    insert_under(
        run, *epoch.row,
        "insert into Station_Digitizer(sta,net,digi_nb,serial_nb,nb_pri_pchannel,nb_aux_pchannel,ondate,offdate,"
        "lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,sysdate )",
        {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(i), db::bind(d.digi_sn),
         db::bind(d.nb_pri), db::bind(d.nb_aux), db::bind(epoch.s_dat), db::bind(epoch.e_dat)});
    for (std::int64_t j = 1; j <= d.nb_cha; ++j) {
      const Fields c = run.fields(epoch.lines.take("digitizer channel line", d.announced, line));
      std::int32_t dln = c.integer(2, "dln");
      std::string dtyp = c.text(3, "dtyp", text_width);
      std::int32_t channel_nb = c.integer(4, "channel_nb");
      std::int32_t dlch = c.integer(5, "dlch");
      std::string pol = c.text(6, "pol", text_width);
      std::int32_t drch = c.has(7) ? c.integer(7, "drch") : channel_nb;
      run.echo(text_of("\n\t\t Channel %d (%d): %d\t%s\t%d\t%s", channel_nb, drch, dln, dtyp.c_str(), dlch,
                       pol.c_str()));
      insert_under(
          run, *epoch.row,
          "insert into Station_Digitizer_PChannel(sta,net,digi_nb,pchannel_nb,data_nb,data_pchannel,digi_type,"
          "digi_polarity,digi_channel,ondate,offdate,lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9,"
          ":b10,sysdate )",
          {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(i), db::bind(channel_nb),
           db::bind(dln), db::bind(dlch), db::bind(dtyp), db::bind(pol), db::bind(drch), db::bind(epoch.s_dat),
           db::bind(epoch.e_dat)});
      epoch.path.digitizer_channels.insert({{dln, dlch}, {i, channel_nb}});
    }
  }
  run.echo("\n");
}

}  // namespace siteload
