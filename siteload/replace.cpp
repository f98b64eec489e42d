#include "replace.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "block.h"
#include "logical_channel.h"

namespace siteload {
namespace {

using respdb::Run;

// The rows a station epoch stores, each as the columns that the file's block
// decides (the key's sta, net and ondate aside, and the load date), read from
// the file's block and from the database alike: two epochs are the same when
// they store the same rows. The units a logical channel records in are
// compared apart (ChannelUnitsRow): they follow from the rows that lead to its
// sensor, and from the sensor's response and the unit table, which other
// loaders write.
using StationRow = std::tuple<float, float, float, std::string, std::int32_t, std::int32_t, std::int32_t,
                              std::int32_t, std::string>;
// sensor_nb, sensor_id, lat, lon, elev, edepth, nb_component
using SensorRow = std::tuple<std::int32_t, std::int32_t, float, float, float, float, std::int32_t>;
// sensor_nb, component_nb, next_hard_type, next_hard_nb, next_hard_pchannel, azimuth, dip
using ComponentRow = std::tuple<std::int32_t, std::int32_t, std::string, std::int32_t, std::int32_t, float, float>;
// filamp_nb, filamp_id, nb_pchannel
using FilampRow = std::tuple<std::int32_t, std::int32_t, std::int32_t>;
// filamp_nb, pchannel_nb, next_hard_nb, next_hard_pchannel
using FilampChannelRow = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>;
// digi_nb, serial_nb, nb_pri_pchannel, nb_aux_pchannel
using DigitizerRow = std::tuple<std::int32_t, std::string, std::int32_t, std::int32_t>;
// digi_nb, pchannel_nb, data_nb, data_pchannel, digi_type, digi_polarity, digi_channel
using DigitizerChannelRow =
    std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::string, std::string, std::int32_t>;
// data_nb, data_id, nb_pchannel
using DataloggerRow = std::tuple<std::int32_t, std::int32_t, std::int32_t>;
// data_nb, pchannel_nb, seed_io, nb_lchannel
using PhysicalChannelRow = std::tuple<std::int32_t, std::int32_t, std::string, std::int32_t>;
// data_nb, pchannel_nb, lchannel_nb, seqfil_id, seedchan, location, rfrequency, samprate, clock_drift, flags,
// data_format, comp_type, block_size
using LogicalChannelRow = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::string, std::string,
                                     float, float, float, std::string, std::string, std::int32_t, std::int32_t>;

// data_nb, pchannel_nb, lchannel_nb, unit_signal, unit_calib
using ChannelUnitsRow = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;

struct EpochRows {
  std::vector<StationRow> station;
  std::vector<SensorRow> sensors;
  std::vector<ComponentRow> components;
  std::vector<FilampRow> filamps;
  std::vector<FilampChannelRow> filamp_channels;
  std::vector<DigitizerRow> digitizers;
  std::vector<DigitizerChannelRow> digitizer_channels;
  std::vector<DataloggerRow> dataloggers;
  std::vector<PhysicalChannelRow> physical_channels;
  std::vector<LogicalChannelRow> logical_channels;

  bool operator==(const EpochRows&) const = default;
  // Rows compare in key order, whatever order the file gives them in.
  void sort() {
    std::apply([](auto&... tables) { (std::ranges::sort(tables), ...); },
               std::tie(sensors, components, filamps, filamp_channels, digitizers, digitizer_channels, dataloggers,
                        physical_channels, logical_channels));
  }
};

// The rows of `statement`, a query of one table at the epoch's key, each read
// into a row of `rows`.
template <typename Row>
void read_rows(Run& run, Epoch& epoch, std::string_view statement, std::vector<Row>& rows) {
  Row row;
  std::apply(
      [&](auto&... column) {
        run.each_row(statement, {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(epoch.block.s_dat)},
                     {db::bind(column)...}, [&] { rows.push_back(row); });
      },
      row);
}

EpochRows stored_rows(Run& run, Epoch& epoch) {
  EpochRows rows;
  read_rows(run, epoch,
            "select lat ,lon ,elev ,staname ,nb_sensor ,nb_filamp ,nb_digi ,nb_data ,offdate  from Station where "
            "((sta=:b0 and net=:b1) and ondate=:b2)",
            rows.station);
  if (rows.station.empty()) return rows;
  read_rows(run, epoch,
            "select sensor_nb ,sensor_id ,lat ,lon ,elev ,edepth ,nb_component  from Station_Sensor where ((sta=:b0 "
            "and net=:b1) and ondate=:b2)",
            rows.sensors);
  read_rows(run, epoch,
            "select sensor_nb ,component_nb ,next_hard_type ,next_hard_nb ,next_hard_pchannel ,azimuth ,dip  from "
            "Station_Sensor_Component where ((sta=:b0 and net=:b1) and ondate=:b2)",
            rows.components);
  read_rows(run, epoch,
            "select filamp_nb ,filamp_id ,nb_pchannel  from Station_Filamp where ((sta=:b0 and net=:b1) and "
            "ondate=:b2)",
            rows.filamps);
  read_rows(run, epoch,
            "select filamp_nb ,pchannel_nb ,next_hard_nb ,next_hard_pchannel  from Station_Filamp_PChannel where "
            "((sta=:b0 and net=:b1) and ondate=:b2)",
            rows.filamp_channels);
  read_rows(run, epoch,
            "select digi_nb ,serial_nb ,nb_pri_pchannel ,nb_aux_pchannel  from Station_Digitizer where ((sta=:b0 "
            "and net=:b1) and ondate=:b2)",
            rows.digitizers);
  read_rows(run, epoch,
            "select digi_nb ,pchannel_nb ,data_nb ,data_pchannel ,digi_type ,digi_polarity ,digi_channel  from "
            "Station_Digitizer_PChannel where ((sta=:b0 and net=:b1) and ondate=:b2)",
            rows.digitizer_channels);
  read_rows(run, epoch,
            "select data_nb ,data_id ,nb_pchannel  from Station_Datalogger where ((sta=:b0 and net=:b1) and "
            "ondate=:b2)",
            rows.dataloggers);
  read_rows(run, epoch,
            "select data_nb ,pchannel_nb ,seed_io ,nb_lchannel  from Station_Datalogger_PChannel where ((sta=:b0 "
            "and net=:b1) and ondate=:b2)",
            rows.physical_channels);
  read_rows(run, epoch,
            "select data_nb ,pchannel_nb ,lchannel_nb ,seqfil_id ,seedchan ,location ,rfrequency ,samprate ,"
            "clock_drift ,flags ,data_format ,comp_type ,block_size  from Station_Datalogger_LChannel where "
            "((sta=:b0 and net=:b1) and ondate=:b2)",
            rows.logical_channels);
  rows.sort();
  return rows;
}

std::vector<ChannelUnitsRow> stored_units(Run& run, Epoch& epoch) {
  std::vector<ChannelUnitsRow> units;
  read_rows(run, epoch,
            "select data_nb ,pchannel_nb ,lchannel_nb ,unit_signal ,unit_calib  from Station_Datalogger_LChannel "
            "where ((sta=:b0 and net=:b1) and ondate=:b2)",
            units);
  std::ranges::sort(units);
  return units;
}

// The rows a logical channel's signal is traced back through, as `rows` give
// them.
SignalPath path_of(const EpochRows& rows) {
  SignalPath path;
  for (const auto& [sensor_nb, sensor_id, lat, lon, elev, edepth, nb_component] : rows.sensors)
    path.sensors.insert({sensor_nb, sensor_id});
  for (const auto& [sensor_nb, component_nb, next_type, next_nb, next_pchannel, azimuth, dip] : rows.components)
    path.sensor_components.insert({{next_type.front(), next_nb, next_pchannel}, {sensor_nb, component_nb}});
  for (const auto& [filamp_nb, pchannel_nb, next_nb, next_pchannel] : rows.filamp_channels)
    path.filamp_channels.insert({{next_nb, next_pchannel}, {filamp_nb, pchannel_nb}});
  for (const auto& [digi_nb, pchannel_nb, data_nb, data_pchannel, type, polarity, channel] : rows.digitizer_channels)
    path.digitizer_channels.insert({{data_nb, data_pchannel}, {digi_nb, pchannel_nb}});
  return path;
}

// The identifiers the block's rows would carry, looked up together, each kept
// for the loading that follows. One not found leaves the epoch to be loaded
// as without --replace, which reports it at its place.
void look_up_identifiers(Run& run, Epoch& epoch) {
  LookUps look_ups;
  add_hardware_look_ups(epoch.block, epoch.known, look_ups);
  KnownNames& known = epoch.known;
  for (const Datalogger& d : epoch.block.dataloggers)
    for (const PhysicalChannelLine& p : d.physical_channels)
      for (const LogicalChannel& c : p.logical_channels) {
        if (!known.filter_sequences.contains(c.seq))
          look_ups.add(filter_sequence_by_name, {c.seq},
                       [&known, seq = c.seq](std::int32_t id) { known.filter_sequences.emplace(seq, id); });
        if (std::string pattern = compression_pattern(c.ctyp); !known.formats.contains(pattern))
          look_ups.add(format_by_pattern, {pattern},
                       [&known, pattern](std::int32_t id) { known.formats.emplace(pattern, id); });
      }
  look_ups.ask(run);
}

template <typename Map, typename Key>
std::optional<std::int32_t> found(const Map& map, const Key& key) {
  const auto at = map.find(key);
  if (at == map.end()) return std::nullopt;
  return at->second;
}

// The rows the file's block stores, or nullopt when an identifier they need
// was not found.
std::optional<EpochRows> rows_of_block(const Epoch& epoch) {
  const Block& block = epoch.block;
  const Station& at = epoch.station;
  const KnownNames& known = epoch.known;
  EpochRows rows;
  rows.station.emplace_back(at.lat, at.lon, at.elev, at.staname, block.nb_sensor, block.nb_filamp, block.nb_digi,
                            block.nb_data, block.e_dat);
  for (const Sensor& s : block.sensors) {
    const auto sensor_id = found(known.hardware, std::make_tuple(sensor_by_serial, s.sensor_sn, block.s_dat));
    if (!sensor_id) return std::nullopt;
    rows.sensors.emplace_back(s.sensor_nb, *sensor_id, s.at_station ? at.lat : s.slat,
                              s.at_station ? at.lon : s.slon, s.at_station ? at.elev : s.selev, s.depth,
                              s.nb_component);
    for (const Component& c : s.components)
      rows.components.emplace_back(s.sensor_nb, c.channel_nb, std::string(1, c.pdtyp), c.pdn, c.pdch, c.az, c.dip);
  }
  std::int32_t filamp_nb = 0;
  for (const Filamp& a : block.filamps) {
    const auto filamp_id = found(known.hardware, std::make_tuple(filamp_by_serial, a.preamp_sn, block.s_dat));
    if (!filamp_id) return std::nullopt;
    rows.filamps.emplace_back(++filamp_nb, *filamp_id, a.nch);
    for (const FilampChannel& c : a.channels) rows.filamp_channels.emplace_back(filamp_nb, c.channel_nb, c.dno, c.dch);
  }
  std::int32_t digi_nb = 0;
  for (const Digitizer& d : block.digitizers) {
    rows.digitizers.emplace_back(++digi_nb, d.digi_sn, d.nb_pri, d.nb_aux);
    for (const DigitizerChannel& c : d.channels)
      rows.digitizer_channels.emplace_back(digi_nb, c.channel_nb, c.dln, c.dlch, c.dtyp, c.pol, c.drch);
  }
  std::int32_t data_nb = 0;
  for (const Datalogger& d : block.dataloggers) {
    const auto data_id = found(known.hardware, std::make_tuple(datalogger_by_serial, d.data_sn, block.s_dat));
    if (!data_id) return std::nullopt;
    rows.dataloggers.emplace_back(++data_nb, *data_id, d.dnch);
    for (const PhysicalChannelLine& p : d.physical_channels) {
      rows.physical_channels.emplace_back(data_nb, p.channel_nb, p.seed_io, p.nbf);
      std::int32_t lchannel_nb = 0;
      for (const LogicalChannel& c : p.logical_channels) {
        const auto seqfil_id = found(known.filter_sequences, c.seq);
        const auto comp_type = found(known.formats, compression_pattern(c.ctyp));
        if (!seqfil_id || !comp_type) return std::nullopt;
        rows.logical_channels.emplace_back(data_nb, p.channel_nb, ++lchannel_nb, *seqfil_id, c.seed, c.loc, c.mrgf,
                                           c.sps, c.ctol, c.dtyp, c.dfmt, *comp_type, c.blks);
      }
    }
  }
  rows.sort();
  return rows;
}

// The units loading would store the block's logical channels with, or
// nullopt where loading is left to find them (and to report what it does
// not find). `rows` are the block's, and the stored epoch's: traced as loading
// traces them once they are written, with the Station row stored.
std::optional<std::vector<ChannelUnitsRow>> units_of_block(Run& run, const Epoch& epoch, const EpochRows& rows) {
  Epoch written(epoch.station, epoch.block, epoch.known);
  written.row = ParentRow::stored_before();
  written.path = path_of(rows);
  std::vector<ChannelUnitsRow> units;
  std::int32_t data_nb = 0;
  for (const Datalogger& d : epoch.block.dataloggers) {
    ++data_nb;
    for (const PhysicalChannelLine& p : d.physical_channels) {
      // Loading traces a physical channel for its first logical channel.
      if (p.logical_channels.empty()) continue;
      PhysicalChannel at{data_nb, p.channel_nb, ParentRow::stored_before(), std::nullopt};
      const std::optional<ChannelUnits> found = units_from_rows(run, written, at);
      if (!found) return std::nullopt;
      std::int32_t lchannel_nb = 0;
      for (std::size_t k = 0; k < p.logical_channels.size(); ++k)
        units.emplace_back(data_nb, p.channel_nb, ++lchannel_nb, found->unit_signal, found->unit_calib);
    }
  }
  std::ranges::sort(units);
  return units;
}

bool same_as_stored(Run& run, Epoch& epoch, const EpochRows& stored) {
  if (!epoch.block.whole()) return false;
  look_up_identifiers(run, epoch);
  const std::optional<EpochRows> in_file = rows_of_block(epoch);
  if (!in_file || *in_file != stored) return false;
  // The rows that lead to the sensors are the stored ones: what the sensors'
  // responses and the unit table now give for them is what loading stores.
  return units_of_block(run, epoch, stored) == stored_units(run, epoch);
}

// Rows under others go first: each table's rows name their parent rows.
void delete_stored(Run& run, Epoch& epoch) {
  for (std::string_view statement : {
           "delete from Station_Datalogger_LChannel  where ((sta=:b0 and net=:b1) and ondate=:b2)",
           "delete from Station_Datalogger_PChannel  where ((sta=:b0 and net=:b1) and ondate=:b2)",
           "delete from Station_Datalogger  where ((sta=:b0 and net=:b1) and ondate=:b2)",
           "delete from Station_Digitizer_PChannel  where ((sta=:b0 and net=:b1) and ondate=:b2)",
           "delete from Station_Digitizer  where ((sta=:b0 and net=:b1) and ondate=:b2)",
           "delete from Station_Filamp_PChannel  where ((sta=:b0 and net=:b1) and ondate=:b2)",
           "delete from Station_Filamp  where ((sta=:b0 and net=:b1) and ondate=:b2)",
           "delete from Station_Sensor_Component  where ((sta=:b0 and net=:b1) and ondate=:b2)",
           "delete from Station_Sensor  where ((sta=:b0 and net=:b1) and ondate=:b2)",
           "delete from Station  where ((sta=:b0 and net=:b1) and ondate=:b2)",
       })
    run.modify(statement, {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(epoch.block.s_dat)});
}

}  // namespace

Run::RecordStatus make_way_for(Run& run, Epoch& epoch) {
  run.hold_lock("Station " + epoch.station.net + "." + epoch.station.sta + " " + epoch.block.s_dat);
  const EpochRows stored = stored_rows(run, epoch);
  if (stored.station.empty()) return Run::RecordStatus::new_record;
  if (same_as_stored(run, epoch, stored)) return Run::RecordStatus::unchanged;
  delete_stored(run, epoch);
  return Run::RecordStatus::replaced;
}

}  // namespace siteload
