#pragma once
// A station epoch as the database describes it: the Station row, its logical
// channels and, for each, the chain of hardware that feeds it, followed link
// by link, with the response sequences of the sensor component, the
// filter-amplifier channel and the filters.

#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "database.h"

namespace respbuild {

struct Period {
  std::string ondate;
  std::string offdate;
};

struct EpochRow {
  std::string sta, net;
  float lat = 0, lon = 0, elev = 0;
  std::string staname;
  Period period;
};

struct PoleZeroRow {
  std::string type;  // "P" or "Z"
  float r_value = 0, i_value = 0;
};

// One Response row with its detail row.
struct StageRow {
  std::int32_t resp_nb = 0;
  std::string resp_type;  // H, L, Z, P, F
  std::int32_t resp_id = 0;
  std::string unit_in, unit_out;
  bool detail_found = true;
  // H and L
  std::string filter_type;
  std::int32_t nb_pole = 0;
  float corner_freq = 0, damping_value = 0;
  // Z
  std::vector<PoleZeroRow> poles_zeros;
  // P
  float lower_bound = 0, upper_bound = 0, max_error = 0;
  std::vector<float> pn_values;
  // F
  std::string fir_name, symmetry;
  float fir_gain = 0;
  std::vector<float> fir_coefficients;
};

struct FilterRow {
  std::int32_t filter_nb = 0, filter_id = 0;
  float gain = 0, frequency = 0, in_sp_rate = 0, out_sp_rate = 0;
  std::int32_t offset = 0;
  float delay = 0, correction = 0;
  std::int32_t seqresp_id = 0;
  std::vector<StageRow> stages;
};

struct FilterSequenceRow {
  std::string name;
  std::optional<float> gain, frequency;  // set by a GAIN record
  std::vector<FilterRow> filters;
};

// The rows that channels share are read once per run: every channel of a
// rate usually has the same filter sequence, and its FIR filters hold
// hundreds of coefficients. Within the run's one read-only session they do
// not change.
struct SharedRows {
  std::map<std::int32_t, std::vector<StageRow>> stages;  // by seqresp_id
  std::map<std::int32_t, FilterSequenceRow> sequences;   // by seqfil_id, those read whole
};

struct ChannelRow {
  std::int32_t data_nb = 0, pchannel_nb = 0, lchannel_nb = 0, seqfil_id = 0;
  std::string seedchan, location, flags;
  float rfrequency = 0, samprate = 0, clock_drift = 0;
  std::string unit_signal, unit_calib;
};

struct SensorLink {
  std::int32_t sensor_nb = 0, component_nb = 0, sensor_id = 0;
  float azimuth = 0, dip = 0;
  float lat = 0, lon = 0, elev = 0, edepth = 0;
  std::string name, serial_nb;
  Period period;
  std::string component_type;
  float sensitivity = 0, frequency = 0;
  std::vector<StageRow> stages;
};

struct FilampLink {
  std::int32_t filamp_nb = 0, pchannel_nb = 0;
  std::string name, serial_nb;
  Period period;
  float gain = 0, frequency = 0;
  std::vector<StageRow> stages;
};

struct DataloggerLink {
  std::string data_type, serial_nb, firmware_nb;
  Period period;
  bool module_found = false;
  float module_sensitivity = 0;
};

// The hardware of one logical channel. A link that finds no row stops the
// chain: `missing` says which, and the links after it stay empty.
struct Chain {
  std::string missing;
  std::int32_t digi_nb = 0, digi_pchannel = 0, digi_channel = 0;
  std::optional<FilampLink> filamp;
  std::optional<SensorLink> sensor;
  std::optional<DataloggerLink> datalogger;
  std::optional<FilterSequenceRow> sequence;
};

struct ChannelDescription {
  ChannelRow row;
  Chain chain;
};

// Rows found by key as a SELECT … INTO finds them: one row, none, or the
// error that several rows are.
template <typename Key, typename Row>
class RowsByKey {
 public:
  void add(Key key, Row row) { rows_.emplace(std::move(key), std::move(row)); }
  const Row* find(const Key& key) const {
    const auto [first, end] = rows_.equal_range(key);
    if (first == end) return nullptr;
    if (std::next(first) != end) fail_on_several_rows();
    return &first->second;
  }

 private:
  std::multimap<Key, Row> rows_;
};

struct DigitizerChannelRow {
  std::int32_t digi_nb = 0, pchannel_nb = 0, digi_channel = 0;
};

struct FilampPChannelRow {
  float gain = 0, frequency = 0;
  std::int32_t seqresp_id = 0;
};

struct SensorComponentRow {
  std::string component_type;
  float sensitivity = 0, frequency = 0;
  std::int32_t seqresp_id = 0;
};

// The hardware of an epoch, and the rows of the hardware it names, read a
// table at a time: on a server every statement is a round trip, and a chain
// link by link took a dozen per channel.
struct StationLinks {
  using Pair = std::pair<std::int32_t, std::int32_t>;
  RowsByKey<Pair, DigitizerChannelRow> digitizer_channels;  // by data_nb, data_pchannel
  RowsByKey<Pair, FilampLink> filamp_channels;              // feeding a digitizer: by its digi_nb, pchannel
  RowsByKey<std::int32_t, std::int32_t> filamp_ids;         // by filamp_nb
  RowsByKey<std::int32_t, FilampLink> filamps;              // name, serial_nb, period by filamp_id
  RowsByKey<Pair, FilampPChannelRow> filamp_pchannels;      // by filamp_id, pchannel_nb
  // by next_hard_type, next_hard_nb, next_hard_pchannel
  RowsByKey<std::tuple<std::string, std::int32_t, std::int32_t>, SensorLink> sensor_components;
  RowsByKey<std::int32_t, SensorLink> station_sensors;      // sensor_id, position by sensor_nb
  RowsByKey<std::int32_t, SensorLink> sensors;              // name, serial_nb, period by sensor_id
  RowsByKey<Pair, SensorComponentRow> components;           // by sensor_id, component_nb
  RowsByKey<std::int32_t, std::int32_t> datalogger_ids;     // by data_nb
  RowsByKey<std::int32_t, DataloggerLink> dataloggers;      // by data_id
  RowsByKey<std::tuple<std::int32_t, std::int32_t, std::int32_t>, float> modules;  // by data_id, board_nb, module_nb
};

StationLinks read_station_links(Database& db, const EpochRow& epoch);

// The station's epochs, by ondate.
std::vector<EpochRow> read_epochs(Database& db, const std::string& sta, const std::string& net);

// The epoch that starts at `instant` (YYYY/MM/DD HH:MM:SS), else the one that
// holds it; none when no epoch does.
const EpochRow* find_epoch(const std::vector<EpochRow>& epochs, const std::string& instant);

// The epoch's logical channels (those that the list of codes `seedchan`
// matches when it is not empty).
std::vector<ChannelRow> read_channels(Database& db, const EpochRow& epoch, const std::string& seedchan);

Chain read_chain(Database& db, const StationLinks& links, const ChannelRow& channel);

}  // namespace respbuild
