#include "epoch.h"

#include <cstdlib>

#include "text.h"

namespace respbuild {
namespace {

using db::bind;
using respdb::text_of;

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
    PoleZeroRow row;
    db.each_row("select type ,r_value ,i_value  from Response_PZ where pz_id=:b0 order by pz_nb", {bind(id)},
                {bind(row.type), bind(row.r_value), bind(row.i_value)},
                [&] { stage.poles_zeros.push_back(row); });
    stage.detail_found = !stage.poles_zeros.empty();
  } else if (stage.resp_type == "P") {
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
    stage.detail_found = false;
  }
}

// The stages of a response sequence, in order, each with its detail.
std::vector<StageRow> read_stages_from_database(Database& db, std::int32_t seqresp_id) {
  std::vector<StageRow> stages;
  std::vector<std::pair<std::int32_t, std::int32_t>> units;
  StageRow row;
  std::int32_t unit_in = 0, unit_out = 0;
  db.each_row("select resp_nb ,resp_type ,resp_id ,unit_in ,unit_out  from Response where seqresp_id=:b0 order by resp_nb",
              {bind(seqresp_id)}, {bind(row.resp_nb), bind(row.resp_type), bind(row.resp_id), bind(unit_in), bind(unit_out)},
              [&] {
                stages.push_back(row);
                units.emplace_back(unit_in, unit_out);
              });
  for (std::size_t i = 0; i < stages.size(); ++i) {
    stages[i].unit_in = db.unit_name(units[i].first);
    stages[i].unit_out = db.unit_name(units[i].second);
    read_detail(db, stages[i]);
  }
  return stages;
}

const std::vector<StageRow>& read_stages(Database& db, std::int32_t seqresp_id) {
  auto& read = db.shared_rows().stages;
  if (auto found = read.find(seqresp_id); found != read.end()) return found->second;
  return read.emplace(seqresp_id, read_stages_from_database(db, seqresp_id)).first->second;
}

// Station rows are keyed by the epoch; every look-up of a link names it.
struct EpochKey {
  std::string sta, net, ondate;
};

bool read_filamp(Database& db, EpochKey& key, Chain& chain) {
  FilampLink filamp;
  if (!db.find("select filamp_nb ,pchannel_nb into :b0,:b1  from Station_Filamp_PChannel where (((((sta=:b2 and "
               "net=:b3) and ondate=:b4) and next_hard_type='D') and next_hard_nb=:b5) and next_hard_pchannel=:b6)",
               {bind(filamp.filamp_nb), bind(filamp.pchannel_nb), bind(key.sta), bind(key.net), bind(key.ondate),
                bind(chain.digi_nb), bind(chain.digi_pchannel)}))
    return true;  // no filter-amplifier in this chain
  std::int32_t filamp_id = 0, seqresp_id = 0;
  if (!db.find("select filamp_id into :b0  from Station_Filamp where (((sta=:b1 and net=:b2) and ondate=:b3) and "
               "filamp_nb=:b4)",
               {bind(filamp_id), bind(key.sta), bind(key.net), bind(key.ondate), bind(filamp.filamp_nb)})) {
    chain.missing = text_of("no station filter-amplifier %d", filamp.filamp_nb);
    return false;
  }
  if (!db.find("select name ,serial_nb ,ondate ,offdate into :b0,:b1,:b2,:b3  from Filamp where filamp_id=:b4",
               {bind(filamp.name), bind(filamp.serial_nb), bind(filamp.period.ondate), bind(filamp.period.offdate),
                bind(filamp_id)})) {
    chain.missing = text_of("no filter-amplifier with filamp_id %d", filamp_id);
    return false;
  }
  if (!db.find("select gain ,frequency ,seqresp_id into :b0,:b1,:b2  from Filamp_PChannel where (filamp_id=:b3 and "
               "pchannel_nb=:b4)",
               {bind(filamp.gain), bind(filamp.frequency), bind(seqresp_id), bind(filamp_id), bind(filamp.pchannel_nb)})) {
    chain.missing = text_of("filter-amplifier %s has no channel %d", filamp.serial_nb.c_str(), filamp.pchannel_nb);
    return false;
  }
  if (seqresp_id != 0) filamp.stages = read_stages(db, seqresp_id);
  chain.filamp = std::move(filamp);
  return true;
}

bool read_sensor(Database& db, EpochKey& key, Chain& chain) {
  SensorLink sensor;
  std::string kind = chain.filamp ? "F" : "D";
  std::int32_t next_nb = chain.filamp ? chain.filamp->filamp_nb : chain.digi_nb;
  std::int32_t next_pchannel = chain.filamp ? chain.filamp->pchannel_nb : chain.digi_pchannel;
  if (!db.find("select sensor_nb ,component_nb ,azimuth ,dip into :b0,:b1,:b2,:b3  from Station_Sensor_Component "
               "where (((((sta=:b4 and net=:b5) and ondate=:b6) and next_hard_type=:b7) and next_hard_nb=:b8) and "
               "next_hard_pchannel=:b9)",
               {bind(sensor.sensor_nb), bind(sensor.component_nb), bind(sensor.azimuth), bind(sensor.dip), bind(key.sta),
                bind(key.net), bind(key.ondate), bind(kind), bind(next_nb), bind(next_pchannel)})) {
    chain.missing = text_of("no sensor component feeds %s %d channel %d",
                            chain.filamp ? "filter-amplifier" : "digitizer", next_nb, next_pchannel);
    return false;
  }
  if (!db.find("select sensor_id ,lat ,lon ,elev ,edepth into :b0,:b1,:b2,:b3,:b4  from Station_Sensor where (((sta=:b5 "
               "and net=:b6) and ondate=:b7) and sensor_nb=:b8)",
               {bind(sensor.sensor_id), bind(sensor.lat), bind(sensor.lon), bind(sensor.elev), bind(sensor.edepth),
                bind(key.sta), bind(key.net), bind(key.ondate), bind(sensor.sensor_nb)})) {
    chain.missing = text_of("no station sensor %d", sensor.sensor_nb);
    return false;
  }
  if (!db.find("select name ,serial_nb ,ondate ,offdate into :b0,:b1,:b2,:b3  from Sensor where sensor_id=:b4",
               {bind(sensor.name), bind(sensor.serial_nb), bind(sensor.period.ondate), bind(sensor.period.offdate),
                bind(sensor.sensor_id)})) {
    chain.missing = text_of("no sensor with sensor_id %d", sensor.sensor_id);
    return false;
  }
  std::int32_t seqresp_id = 0;
  if (!db.find("select component_type ,sensitivity ,frequency ,seqresp_id into :b0,:b1,:b2,:b3  from Sensor_Component "
               "where (sensor_id=:b4 and component_nb=:b5)",
               {bind(sensor.component_type), bind(sensor.sensitivity), bind(sensor.frequency), bind(seqresp_id),
                bind(sensor.sensor_id), bind(sensor.component_nb)})) {
    chain.missing = text_of("sensor %s has no component %d", sensor.serial_nb.c_str(), sensor.component_nb);
    return false;
  }
  sensor.stages = read_stages(db, seqresp_id);
  chain.sensor = std::move(sensor);
  return true;
}

bool read_datalogger(Database& db, EpochKey& key, const ChannelRow& channel, Chain& chain) {
  DataloggerLink datalogger;
  std::int32_t data_nb = channel.data_nb, data_id = 0;
  if (!db.find("select data_id into :b0  from Station_Datalogger where (((sta=:b1 and net=:b2) and ondate=:b3) and "
               "data_nb=:b4)",
               {bind(data_id), bind(key.sta), bind(key.net), bind(key.ondate), bind(data_nb)})) {
    chain.missing = text_of("no station datalogger %d", data_nb);
    return false;
  }
  if (!db.find("select data_type ,serial_nb ,firmware_nb ,ondate ,offdate into :b0,:b1,:b2,:b3,:b4  from Datalogger "
               "where data_id=:b5",
               {bind(datalogger.data_type), bind(datalogger.serial_nb), bind(datalogger.firmware_nb),
                bind(datalogger.period.ondate), bind(datalogger.period.offdate), bind(data_id)})) {
    chain.missing = text_of("no datalogger with data_id %d", data_id);
    return false;
  }
  // Board n of the datalogger is digitizer n of the station; its modules are
  // that digitizer's channels.
  if (!db.find("select sensitivity into :b0  from Datalogger_Module where ((data_id=:b1 and board_nb=:b2) and "
               "module_nb=:b3)",
               {bind(datalogger.module_sensitivity), bind(data_id), bind(chain.digi_nb), bind(chain.digi_channel)})) {
    chain.missing = text_of("datalogger %s has no module %d on board %d", datalogger.serial_nb.c_str(),
                            chain.digi_channel, chain.digi_nb);
    chain.datalogger = std::move(datalogger);
    return false;
  }
  datalogger.module_found = true;
  chain.datalogger = std::move(datalogger);
  return true;
}

std::optional<float> number_or_null(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return std::strtof(text.c_str(), nullptr);
}

bool read_sequence_from_database(Database& db, const ChannelRow& channel, Chain& chain) {
  FilterSequenceRow sequence;
  std::int32_t seqfil_id = channel.seqfil_id;
  std::string gain, frequency;
  if (!db.find("select name ,gain ,frequency into :b0,:b1,:b2  from Filter_Sequence where seqfil_id=:b3",
               {bind(sequence.name), bind(gain), bind(frequency), bind(seqfil_id)})) {
    chain.missing = text_of("no filter sequence with seqfil_id %d", seqfil_id);
    return false;
  }
  sequence.gain = number_or_null(gain);
  sequence.frequency = number_or_null(frequency);
  FilterRow filter;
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

std::vector<EpochRow> read_epochs(Database& db, const std::string& sta, const std::string& net) {
  std::vector<EpochRow> epochs;
  EpochRow row;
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
        if (!seedchan.empty() && row.seedchan != seedchan) return;
        channels.push_back(row);
        units.emplace_back(unit_signal, unit_calib);
      });
  for (std::size_t i = 0; i < channels.size(); ++i) {
    channels[i].unit_signal = db.unit_name(units[i].first);
    channels[i].unit_calib = db.unit_name(units[i].second);
  }
  return channels;
}

Chain read_chain(Database& db, const EpochRow& epoch, const ChannelRow& channel) {
  Chain chain;
  EpochKey key{epoch.sta, epoch.net, epoch.period.ondate};
  std::int32_t data_nb = channel.data_nb, pchannel_nb = channel.pchannel_nb;
  if (!db.find("select digi_nb ,pchannel_nb ,digi_channel into :b0,:b1,:b2  from Station_Digitizer_PChannel where "
               "((((sta=:b3 and net=:b4) and ondate=:b5) and data_nb=:b6) and data_pchannel=:b7)",
               {bind(chain.digi_nb), bind(chain.digi_pchannel), bind(chain.digi_channel), bind(key.sta), bind(key.net),
                bind(key.ondate), bind(data_nb), bind(pchannel_nb)})) {
    chain.missing = text_of("no digitizer channel feeds datalogger %d channel %d", data_nb, pchannel_nb);
    return chain;
  }
  if (read_filamp(db, key, chain) && read_sensor(db, key, chain) && read_datalogger(db, key, channel, chain))
    read_sequence(db, channel, chain);
  return chain;
}

}  // namespace respbuild
