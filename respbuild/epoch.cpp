/*
 * Reads a station's epochs and channels, and follows each channel back from the datalogger through
 * the digitizer and any filter-amplifier to the sensor, then reads its filter sequence.
 * read_station_links() first loads the epoch's hardware rows into keyed maps; read_chain() then
 * joins them in memory and goes to the database just for response stages and filter sequences.
 * Those two are kept in the Database's SharedRows, so channels naming the same identifiers share
 * one read. A link with no row puts a message in chain.missing and ends the chain there, keeping
 * what was filled before it.
 */
#include "epoch.h"

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "channel_codes.h"
#include "text.h"

namespace respbuild {
namespace {

using db::bind;
using respdb::text_of;

// Fills the fields of `stage` that belong to its resp_type, taking resp_id as the key into that
// type's own table. A missing row is not an error here: it leaves detail_found false for the
// caller to judge.
void read_detail(Database& db, StageRow& stage) {
  std::int32_t id = stage.resp_id;
  if (stage.resp_type == "H") {
    stage.detail_found = db.find(
        "select filter_type ,nb_pole ,corner_freq ,damping_value into :b0,:b1,:b2,:b3  from Response_HP "
        "where hp_id=:b4",
        {bind(stage.filter_type), bind(stage.nb_pole), bind(stage.corner_freq), bind(stage.damping_value), bind(id)});
  } else if (stage.resp_type == "L") {
    stage.detail_found = db.find(
        "select filter_type ,nb_pole ,corner_freq ,damping_value into :b0,:b1,:b2,:b3  from Response_LP "
        "where lp_id=:b4",
        {bind(stage.filter_type), bind(stage.nb_pole), bind(stage.corner_freq), bind(stage.damping_value), bind(id)});
  } else if (stage.resp_type == "Z") {
    // One buffer receives each fetched row in turn; push_back copies it before the next fetch
    // overwrites it. The order by pz_nb is kept in the vector.
    PoleZeroRow row;
    db.each_row("select type ,r_value ,i_value  from Response_PZ where pz_id=:b0 order by pz_nb", {bind(id)},
                {bind(row.type), bind(row.r_value), bind(row.i_value)},
                [&] { stage.poles_zeros.push_back(row); });
    // Poles and zeros have no header row, so having at least one of them counts as found.
    stage.detail_found = !stage.poles_zeros.empty();
  } else if (stage.resp_type == "P") {
    // For P, as for F below, detail_found tells of the header row alone; the values come from a
    // second table and may be empty even when it is true.
    stage.detail_found = db.find(
        "select lower_bound ,upper_bound ,max_error into :b0,:b1,:b2  from Response_PN where pn_id=:b3",
        {bind(stage.lower_bound), bind(stage.upper_bound), bind(stage.max_error), bind(id)});
    float value = 0;
    db.each_row("select pn_value  from Response_PN_Data where pn_id=:b0 order by pn_nb", {bind(id)}, {bind(value)},
                [&] { stage.pn_values.push_back(value); });
  } else if (stage.resp_type == "F") {
    stage.detail_found =
        db.find("select name ,symmetry ,gain into :b0,:b1,:b2  from Filter_FIR where fir_id=:b3",
                {bind(stage.fir_name), bind(stage.symmetry), bind(stage.fir_gain), bind(id)});
    float value = 0;
    db.each_row("select coefficient  from Filter_FIR_Data where fir_id=:b0 order by coeff_nb", {bind(id)},
                {bind(value)}, [&] { stage.fir_coefficients.push_back(value); });
  } else {
    // A type outside H, L, Z, P and F has no table to read, so the stage stays in the list, marked
    // as having no detail.
    stage.detail_found = false;
  }
}

// The stages of a response sequence, in order, each with its detail.
std::vector<StageRow> read_stages_from_database(Database& db, std::int32_t seqresp_id) {
  std::vector<StageRow> stages;
  // The unit identifiers of stages[i] are units[i]: both vectors grow together in the callback,
  // and the loop below relies on the matching index.
  std::vector<std::pair<std::int32_t, std::int32_t>> units;
  StageRow row;
  std::int32_t unit_in = 0, unit_out = 0;
  db.each_row("select resp_nb ,resp_type ,resp_id ,unit_in ,unit_out  from Response where seqresp_id=:b0 order by resp_nb",
              {bind(seqresp_id)}, {bind(row.resp_nb), bind(row.resp_type), bind(row.resp_id), bind(unit_in), bind(unit_out)},
              [&] {
                stages.push_back(row);
                units.emplace_back(unit_in, unit_out);
              });
  // Unit names and details need queries of their own, so they wait until the rows of the Response
  // query have all been fetched.
  for (std::size_t i = 0; i < stages.size(); ++i) {
    stages[i].unit_in = db.unit_name(units[i].first);
    stages[i].unit_out = db.unit_name(units[i].second);
    read_detail(db, stages[i]);
  }
  return stages;
}

// Stages of a response sequence, read on first use and then served from SharedRows. The reference
// points into a std::map, whose elements stay put when others are added, so it outlives later
// calls; callers here copy it into their own link. A sequence with no rows is kept as an empty
// vector and not queried again.
const std::vector<StageRow>& read_stages(Database& db, std::int32_t seqresp_id) {
  auto& read = db.shared_rows().stages;
  if (auto found = read.find(seqresp_id); found != read.end()) return found->second;
  return read.emplace(seqresp_id, read_stages_from_database(db, seqresp_id)).first->second;
}

// Finds what feeds the digitizer channel already set in `chain`. True means the chain can go on,
// either with chain.filamp filled or with it empty because the sensor is wired straight to the
// digitizer; false means a row that should exist is absent and chain.missing names it.
bool read_filamp(Database& db, const StationLinks& links, Chain& chain) {
  const FilampLink* feeding = links.filamp_channels.find({chain.digi_nb, chain.digi_pchannel});
  if (!feeding) return true;  // no filter-amplifier in this chain
  // A copy, since `links` is shared by the epoch's channels. So far it holds just filamp_nb and
  // pchannel_nb; the look-ups below add the rest.
  FilampLink filamp = *feeding;
  const std::int32_t* filamp_id = links.filamp_ids.find(filamp.filamp_nb);
  if (!filamp_id) {
    chain.missing = text_of("no station filter-amplifier %d", filamp.filamp_nb);
    return false;
  }
  const FilampLink* named = links.filamps.find(*filamp_id);
  if (!named) {
    chain.missing = text_of("no filter-amplifier with filamp_id %d", *filamp_id);
    return false;
  }
  // Fields are taken one by one because the rows in links.filamps are filled in name, serial_nb
  // and period only; assigning the whole row would overwrite the numbers found above.
  filamp.name = named->name;
  filamp.serial_nb = named->serial_nb;
  filamp.period = named->period;
  const FilampPChannelRow* pchannel = links.filamp_pchannels.find({*filamp_id, filamp.pchannel_nb});
  if (!pchannel) {
    chain.missing = text_of("filter-amplifier %s has no channel %d", filamp.serial_nb.c_str(), filamp.pchannel_nb);
    return false;
  }
  filamp.gain = pchannel->gain;
  filamp.frequency = pchannel->frequency;
  // A seqresp_id of 0 stands for no response sequence: the filter-amplifier then has its gain but
  // no stages.
  if (pchannel->seqresp_id != 0) filamp.stages = read_stages(db, pchannel->seqresp_id);
  chain.filamp = std::move(filamp);
  return true;
}

// Must run after read_filamp(), because chain.filamp decides what the sensor is looked up by. With
// filter-amplifier 2, channel 3 in the chain the key is {"F", 2, 3}; without one it is {"D",
// digi_nb, digi_pchannel}.
bool read_sensor(Database& db, const StationLinks& links, Chain& chain) {
  const std::string kind = chain.filamp ? "F" : "D";
  const std::int32_t next_nb = chain.filamp ? chain.filamp->filamp_nb : chain.digi_nb;
  const std::int32_t next_pchannel = chain.filamp ? chain.filamp->pchannel_nb : chain.digi_pchannel;
  const SensorLink* component = links.sensor_components.find({kind, next_nb, next_pchannel});
  if (!component) {
    chain.missing = text_of("no sensor component feeds %s %d channel %d",
                            chain.filamp ? "filter-amplifier" : "digitizer", next_nb, next_pchannel);
    return false;
  }
  // Starts from the component's row, which gives the sensor number, component number, azimuth and
  // dip, and gathers the other fields from three more tables.
  SensorLink sensor = *component;
  const SensorLink* installed = links.station_sensors.find(sensor.sensor_nb);
  if (!installed) {
    chain.missing = text_of("no station sensor %d", sensor.sensor_nb);
    return false;
  }
  // Position belongs to the installation at this station, while name, serial number and period
  // below belong to the instrument itself. sensor_id, set here, is the key for both look-ups that
  // follow.
  sensor.sensor_id = installed->sensor_id;
  sensor.lat = installed->lat;
  sensor.lon = installed->lon;
  sensor.elev = installed->elev;
  sensor.edepth = installed->edepth;
  const SensorLink* named = links.sensors.find(sensor.sensor_id);
  if (!named) {
    chain.missing = text_of("no sensor with sensor_id %d", sensor.sensor_id);
    return false;
  }
  sensor.name = named->name;
  sensor.serial_nb = named->serial_nb;
  sensor.period = named->period;
  const SensorComponentRow* described = links.components.find({sensor.sensor_id, sensor.component_nb});
  if (!described) {
    chain.missing = text_of("sensor %s has no component %d", sensor.serial_nb.c_str(), sensor.component_nb);
    return false;
  }
  sensor.component_type = described->component_type;
  sensor.sensitivity = described->sensitivity;
  sensor.frequency = described->frequency;
  sensor.stages = read_stages(db, described->seqresp_id);
  // Stored only once each look-up has succeeded, so chain.sensor is either complete or empty.
  chain.sensor = std::move(sensor);
  return true;
}

// Needs digi_nb and digi_channel from the chain, as they select the module whose sensitivity
// applies to this channel.
bool read_datalogger(const StationLinks& links, const ChannelRow& channel, Chain& chain) {
  const std::int32_t* data_id = links.datalogger_ids.find(channel.data_nb);
  if (!data_id) {
    chain.missing = text_of("no station datalogger %d", channel.data_nb);
    return false;
  }
  const DataloggerLink* datalogger = links.dataloggers.find(*data_id);
  if (!datalogger) {
    chain.missing = text_of("no datalogger with data_id %d", *data_id);
    return false;
  }
  // Stored before the module is looked up, unlike the sensor and the filter-amplifier: if the
  // module is absent the chain still shows the datalogger, with module_found false.
  chain.datalogger = *datalogger;
  // Board n of the datalogger is digitizer n of the station; its modules are
  // that digitizer's channels.
  const float* sensitivity = links.modules.find({*data_id, chain.digi_nb, chain.digi_channel});
  if (!sensitivity) {
    chain.missing = text_of("datalogger %s has no module %d on board %d", datalogger->serial_nb.c_str(),
                            chain.digi_channel, chain.digi_nb);
    return false;
  }
  chain.datalogger->module_sensitivity = *sensitivity;
  chain.datalogger->module_found = true;
  return true;
}

// Station rows are keyed by the epoch; every look-up of a link names it.
struct EpochKey {
  // The parts are bound as :b0, :b1 and :b2 in this order.
  std::string sta, net, ondate;
};

// Keeps an unset number apart from zero: "" gives no value, while "0" gives 0. Text that does not
// start with a number also gives 0, as strtof does.
std::optional<float> number_or_null(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return std::strtof(text.c_str(), nullptr);
}

// Builds the sequence in a local and moves it into the chain at the end, so a filter without its
// row leaves chain.sequence empty, never half filled.
bool read_sequence_from_database(Database& db, const ChannelRow& channel, Chain& chain) {
  FilterSequenceRow sequence;
  std::int32_t seqfil_id = channel.seqfil_id;
  // Fetched as text, so that number_or_null() can see an empty column.
  std::string gain, frequency;
  if (!db.find("select name ,gain ,frequency into :b0,:b1,:b2  from Filter_Sequence where seqfil_id=:b3",
               {bind(sequence.name), bind(gain), bind(frequency), bind(seqfil_id)})) {
    chain.missing = text_of("no filter sequence with seqfil_id %d", seqfil_id);
    return false;
  }
  sequence.gain = number_or_null(gain);
  sequence.frequency = number_or_null(frequency);
  FilterRow filter;
  // Lists the filters first; their own rows and stages are read after this query has run to its
  // end. filter_id settles the order of filters with the same filter_nb.
  db.each_row("select filter_nb ,filter_id  from Filter_Sequence_Data where seqfil_id=:b0 order by filter_nb ,filter_id",
              {bind(seqfil_id)}, {bind(filter.filter_nb), bind(filter.filter_id)},
              [&] { sequence.filters.push_back(filter); });
  for (FilterRow& f : sequence.filters) {
    if (!db.find("select gain ,frequency ,in_sp_rate ,out_sp_rate ,offset ,delay ,correction ,seqresp_id into "
                 ":b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7  from Filter where filter_id=:b8",
                 {bind(f.gain), bind(f.frequency), bind(f.in_sp_rate), bind(f.out_sp_rate), bind(f.offset),
                  bind(f.delay), bind(f.correction), bind(f.seqresp_id), bind(f.filter_id)})) {
      chain.missing = text_of("filter %d of sequence %s has no Filter row", f.filter_nb, sequence.name.c_str());
      return false;
    }
    f.stages = read_stages(db, f.seqresp_id);
  }
  chain.sequence = std::move(sequence);
  return true;
}

// Puts the channel's filter sequence in the chain as a copy, from SharedRows when an earlier
// channel had the same seqfil_id. A failed read is not kept, so the next channel with that
// identifier queries again and gets its own message in chain.missing.
bool read_sequence(Database& db, const ChannelRow& channel, Chain& chain) {
  auto& read = db.shared_rows().sequences;
  if (auto found = read.find(channel.seqfil_id); found != read.end()) {
    chain.sequence = found->second;
    return true;
  }
  if (!read_sequence_from_database(db, channel, chain)) return false;
  read.emplace(channel.seqfil_id, *chain.sequence);
  return true;
}

}  // namespace

// Compares instants as text, which orders them in time because the format runs from year to second
// in fixed widths. An exact start wins over an epoch that merely holds the instant. For one epoch
// from 10:00 to 12:00, 11:00 finds it and 12:00 does not, the end being excluded. The pointer goes
// into `epochs` and is valid only while that vector is unchanged.
const EpochRow* find_epoch(const std::vector<EpochRow>& epochs, const std::string& instant) {
  for (const EpochRow& e : epochs)
    if (e.period.ondate == instant) return &e;
  const EpochRow* holding = nullptr;
  // No early exit: if epochs overlap, the last one in the vector is taken, which is the latest to
  // start when they come from read_epochs().
  for (const EpochRow& e : epochs)
    if (e.period.ondate <= instant && instant < e.period.offdate) holding = &e;
  return holding;
}

std::vector<EpochRow> read_epochs(Database& db, const std::string& sta, const std::string& net) {
  std::vector<EpochRow> epochs;
  EpochRow row;
  // sta and net are not selected; set once here, they are copied into every epoch pushed below.
  row.sta = sta;
  row.net = net;
  std::string s = sta, n = net;
  db.each_row("select lat ,lon ,elev ,staname ,ondate ,offdate  from Station where (sta=:b0 and net=:b1) order by ondate",
              {bind(s), bind(n)},
              {bind(row.lat), bind(row.lon), bind(row.elev), bind(row.staname), bind(row.period.ondate),
               bind(row.period.offdate)},
              [&] { epochs.push_back(row); });
  return epochs;
}

// Reads the epoch's logical channels without their hardware, which read_chain() finds later from
// data_nb and pchannel_nb. The list of codes is applied here to each fetched row, not in the
// statement.
std::vector<ChannelRow> read_channels(Database& db, const EpochRow& epoch, const std::string& seedchan) {
  std::vector<ChannelRow> channels;
  std::vector<std::pair<std::int32_t, std::int32_t>> units;
  ChannelRow row;
  std::int32_t unit_signal = 0, unit_calib = 0;
  EpochKey key{epoch.sta, epoch.net, epoch.period.ondate};
  db.each_row(
      "select data_nb ,pchannel_nb ,lchannel_nb ,seqfil_id ,seedchan ,location ,flags ,rfrequency ,samprate ,"
      "clock_drift ,unit_signal ,unit_calib  from Station_Datalogger_LChannel where ((sta=:b0 and net=:b1) and "
      "ondate=:b2) order by data_nb ,pchannel_nb ,lchannel_nb",
      {bind(key.sta), bind(key.net), bind(key.ondate)},
      {bind(row.data_nb), bind(row.pchannel_nb), bind(row.lchannel_nb), bind(row.seqfil_id), bind(row.seedchan),
       bind(row.location), bind(row.flags), bind(row.rfrequency), bind(row.samprate), bind(row.clock_drift),
       bind(unit_signal), bind(unit_calib)},
      [&] {
        // Returning before both pushes keeps channels and units the same length, so index i means
        // the same channel in the loop below.
        if (!channel_codes_match(seedchan, row.seedchan)) return;
        channels.push_back(row);
        units.emplace_back(unit_signal, unit_calib);
      });
  for (std::size_t i = 0; i < channels.size(); ++i) {
    channels[i].unit_signal = db.unit_name(units[i].first);
    channels[i].unit_calib = db.unit_name(units[i].second);
  }
  return channels;
}

namespace {

// The rows of one epoch's tables, and of the hardware its rows name: queries
// whose inputs are the epoch's key.
struct EpochRows {
  // A reference: the Database must outlive this object.
  Database& db;
  EpochKey key;

  // Runs a statement with the epoch's key as its inputs, so the statement must use :b0 for sta,
  // :b1 for net and :b2 for ondate, and no other input. `outputs` are in the order of the selected
  // columns.
  void each_row(std::string_view statement, std::initializer_list<db::Bind> outputs,
                const std::function<void()>& each) {
    db.each_row(statement, {bind(key.sta), bind(key.net), bind(key.ondate)}, outputs, each);
  }
};

// Loads the links from datalogger channel to digitizer and from digitizer to filter-amplifier. The
// locals are fetch buffers reused from query to query, and add() copies them. Repeated keys are
// accepted here; RowsByKey::find() deals with them if a chain asks for one.
void read_digitizer_and_filamp_links(EpochRows& epoch, StationLinks& links) {
  std::int32_t nb = 0, pchannel = 0, id = 0;
  DigitizerChannelRow digitizer;
  // Keyed by the datalogger channel being fed, so that a chain can walk upstream from its logical
  // channel.
  epoch.each_row(
      "select data_nb ,data_pchannel ,digi_nb ,pchannel_nb ,digi_channel  from Station_Digitizer_PChannel "
      "where ((sta=:b0 and net=:b1) and ondate=:b2)",
      {bind(nb), bind(pchannel), bind(digitizer.digi_nb), bind(digitizer.pchannel_nb), bind(digitizer.digi_channel)},
      [&] {
        links.digitizer_channels.add({nb, pchannel}, digitizer);
      });

  FilampLink filamp;
  // Just the filter-amplifiers that feed a digitizer are selected, so next_hard_nb is a digi_nb
  // and the key needs no hardware type.
  epoch.each_row(
      "select next_hard_nb ,next_hard_pchannel ,filamp_nb ,pchannel_nb  from Station_Filamp_PChannel where "
      "(((sta=:b0 and net=:b1) and ondate=:b2) and next_hard_type='D')",
      {bind(nb), bind(pchannel), bind(filamp.filamp_nb), bind(filamp.pchannel_nb)}, [&] {
        links.filamp_channels.add({nb, pchannel}, filamp);
      });
  epoch.each_row("select filamp_nb ,filamp_id  from Station_Filamp where ((sta=:b0 and net=:b1) and ondate=:b2)",
                 {bind(nb), bind(id)}, [&] { links.filamp_ids.add(nb, id); });
  // `filamp` may still carry numbers from the query before last. Rows of links.filamps are
  // therefore to be read for name, serial_nb and period only, with filamp_id as their key.
  epoch.each_row(
      "select filamp_id ,name ,serial_nb ,ondate ,offdate  from Filamp where filamp_id in (select filamp_id  "
      "from Station_Filamp where ((sta=:b0 and net=:b1) and ondate=:b2))",
      {bind(id), bind(filamp.name), bind(filamp.serial_nb), bind(filamp.period.ondate), bind(filamp.period.offdate)},
      [&] { links.filamps.add(id, filamp); });
  FilampPChannelRow filamp_pchannel;
  epoch.each_row(
      "select filamp_id ,pchannel_nb ,gain ,frequency ,seqresp_id  from Filamp_PChannel where filamp_id in "
      "(select filamp_id  from Station_Filamp where ((sta=:b0 and net=:b1) and ondate=:b2))",
      {bind(id), bind(pchannel), bind(filamp_pchannel.gain), bind(filamp_pchannel.frequency),
       bind(filamp_pchannel.seqresp_id)},
      [&] {
        links.filamp_pchannels.add({id, pchannel}, filamp_pchannel);
      });
}

// Loads the sensor side of the chain: what each component feeds, where each sensor is installed,
// and the instruments and components themselves.
void read_sensor_links(EpochRows& epoch, StationLinks& links) {
  std::int32_t nb = 0, pchannel = 0, id = 0;
  std::string type;
  SensorLink sensor;
  // The type is part of the key because a digitizer and a filter-amplifier can have the same
  // number: {"D", 1, 1} and {"F", 1, 1} are different inputs.
  epoch.each_row(
      "select next_hard_type ,next_hard_nb ,next_hard_pchannel ,sensor_nb ,component_nb ,azimuth ,dip  from "
      "Station_Sensor_Component where ((sta=:b0 and net=:b1) and ondate=:b2)",
      {bind(type), bind(nb), bind(pchannel), bind(sensor.sensor_nb), bind(sensor.component_nb), bind(sensor.azimuth),
       bind(sensor.dip)},
      [&] {
        links.sensor_components.add({type, nb, pchannel}, sensor);
      });
  // The buffer is shared with the query above, so leftovers of the last component, such as azimuth
  // and dip, go along in these rows. read_sensor() takes just sensor_id and the position from
  // them.
  epoch.each_row(
      "select sensor_nb ,sensor_id ,lat ,lon ,elev ,edepth  from Station_Sensor where ((sta=:b0 and net=:b1) "
      "and ondate=:b2)",
      {bind(nb), bind(sensor.sensor_id), bind(sensor.lat), bind(sensor.lon), bind(sensor.elev), bind(sensor.edepth)},
      [&] { links.station_sensors.add(nb, sensor); });
  // Likewise, only name, serial_nb and period are meaningful in links.sensors; the sensor_id
  // inside a row may be a leftover, and the key is the one to trust.
  epoch.each_row(
      "select sensor_id ,name ,serial_nb ,ondate ,offdate  from Sensor where sensor_id in (select sensor_id  "
      "from Station_Sensor where ((sta=:b0 and net=:b1) and ondate=:b2))",
      {bind(id), bind(sensor.name), bind(sensor.serial_nb), bind(sensor.period.ondate), bind(sensor.period.offdate)},
      [&] { links.sensors.add(id, sensor); });
  SensorComponentRow component;
  epoch.each_row(
      "select sensor_id ,component_nb ,component_type ,sensitivity ,frequency ,seqresp_id  from "
      "Sensor_Component where sensor_id in (select sensor_id  from Station_Sensor where ((sta=:b0 and "
      "net=:b1) and ondate=:b2))",
      {bind(id), bind(nb), bind(component.component_type), bind(component.sensitivity), bind(component.frequency),
       bind(component.seqresp_id)},
      [&] {
        links.components.add({id, nb}, component);
      });
}

// Loads which datalogger each data_nb stands for, the dataloggers, and the sensitivity of their
// modules.
void read_datalogger_links(EpochRows& epoch, StationLinks& links) {
  std::int32_t nb = 0, id = 0;
  epoch.each_row("select data_nb ,data_id  from Station_Datalogger where ((sta=:b0 and net=:b1) and ondate=:b2)",
                 {bind(nb), bind(id)}, [&] { links.datalogger_ids.add(nb, id); });
  DataloggerLink datalogger;
  // module_found and module_sensitivity keep their defaults in these rows; read_datalogger() sets
  // them on the chain's copy, as they differ from channel to channel.
  epoch.each_row(
      "select data_id ,data_type ,serial_nb ,firmware_nb ,ondate ,offdate  from Datalogger where data_id in "
      "(select data_id  from Station_Datalogger where ((sta=:b0 and net=:b1) and ondate=:b2))",
      {bind(id), bind(datalogger.data_type), bind(datalogger.serial_nb), bind(datalogger.firmware_nb),
       bind(datalogger.period.ondate), bind(datalogger.period.offdate)},
      [&] { links.dataloggers.add(id, datalogger); });
  std::int32_t board = 0, module = 0;
  float sensitivity = 0;
  // Covers every board and module of the installed dataloggers, used by a channel or not, and
  // leaves the choice to the key {data_id, board, module}.
  epoch.each_row(
      "select data_id ,board_nb ,module_nb ,sensitivity  from Datalogger_Module where data_id in (select "
      "data_id  from Station_Datalogger where ((sta=:b0 and net=:b1) and ondate=:b2))",
      {bind(id), bind(board), bind(module), bind(sensitivity)}, [&] {
        links.modules.add({id, board, module}, sensitivity);
      });
}

}  // namespace

// The rows of the tables of the station's hardware, and of the hardware tables
// for the items the epoch installs, found as a chain looks them up.
StationLinks read_station_links(Database& db, const EpochRow& epoch) {
  StationLinks links;
  // Each of the three readers fills maps of its own, so their order is free.
  EpochRows rows{db, {epoch.sta, epoch.net, epoch.period.ondate}};
  read_digitizer_and_filamp_links(rows, links);
  read_sensor_links(rows, links);
  read_datalogger_links(rows, links);
  return links;
}

// Joins the links for one logical channel. The caller must check `missing`: when it is not empty,
// the chain is cut short at the link it names. `links` has to come from the same epoch as the
// channel, since hardware numbers are keyed within an epoch.
Chain read_chain(Database& db, const StationLinks& links, const ChannelRow& channel) {
  Chain chain;
  const DigitizerChannelRow* digitizer = links.digitizer_channels.find({channel.data_nb, channel.pchannel_nb});
  if (!digitizer) {
    chain.missing =
        text_of("no digitizer channel feeds datalogger %d channel %d", channel.data_nb, channel.pchannel_nb);
    return chain;
  }
  // Two channel numbers are kept: digi_pchannel finds what feeds the digitizer, digi_channel finds
  // the datalogger module.
  chain.digi_nb = digitizer->digi_nb;
  chain.digi_pchannel = digitizer->pchannel_nb;
  chain.digi_channel = digitizer->digi_channel;
  // The order matters: the sensor look-up depends on the filter-amplifier found, and && stops at
  // the first link that fails so its message is not overwritten. The result of read_sequence() can
  // be dropped, as a failure is already recorded in chain.missing.
  if (read_filamp(db, links, chain) && read_sensor(db, links, chain) && read_datalogger(links, channel, chain))
    read_sequence(db, channel, chain);
  return chain;
}

}  // namespace respbuild
