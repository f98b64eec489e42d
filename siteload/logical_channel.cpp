#include "logical_channel.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text.h"
#include "units.h"

namespace siteload {
namespace {

using respdb::Channel;
using respdb::Run;
using respdb::text_of;

// The sensor component at the origin of a physical channel's signal.
struct Origin {
  std::int32_t sensor_nb = 0;
  std::int32_t component_nb = 0;
  std::int32_t sensor_id = 0;
};

[[noreturn]] void stop(Run& run, const std::string& message) {
  run.abort(message, Channel::console, respdb::exit_nothing_committed);
}

// A Station row refused because the epoch is already stored: the run ends
// with that cause, not with the first link its channels then miss.
void refuse_stored_epoch(Run& run, Epoch& epoch) {
  std::int32_t nb_sensor = 0;
  if (run.select("select nb_sensor into :b0  from Station where ((sta=:b1 and net=:b2) and ondate=:b3)",
                 {db::bind(nb_sensor), db::bind(epoch.station.sta), db::bind(epoch.station.net),
                  db::bind(epoch.block.s_dat)}) != db::Code::ok)
    return;
  stop(run, text_of("\n\n Error: Station epoch [%s.%s %s] is already stored; siteload --replace replaces it.\n\n",
                    epoch.station.net.c_str(), epoch.station.sta.c_str(), epoch.block.s_dat.c_str()));
}

std::int32_t filter_sequence(Run& run, KnownNames& known, std::string& seq) {
  if (auto found = known.filter_sequences.find(seq); found != known.filter_sequences.end()) return found->second;
  std::int32_t seqfil_id = 0;
  if (run.select(filter_sequence_by_name, {db::bind(seqfil_id), db::bind(seq)}) != db::Code::ok)
    stop(run, text_of("\n\n Error: Couldn't find sequence of filters [%s].\n\n", seq.c_str()));
  return known.filter_sequences[seq] = seqfil_id;
}

std::int32_t compression_type(Run& run, KnownNames& known, const std::string& ctyp) {
  std::string pattern = compression_pattern(ctyp);
  if (auto found = known.formats.find(pattern); found != known.formats.end()) return found->second;
  std::int32_t comp_type = 0;
  if (run.select(format_by_pattern, {db::bind(comp_type), db::bind(pattern)}) != db::Code::ok)
    run.abort(text_of("\n Error: Data Format %s not found.\n\n", pattern.c_str()), Channel::log,
              respdb::exit_nothing_committed);
  return known.formats[pattern] = comp_type;
}

// A tracing look-up answered from the rows the block wrote (SignalPath): the
// code the database would give, with the matching row's values in `found`.
// nullopt where the database answers: the rows are not known to be all
// stored, or several match, which the database reports as an error.
template <typename Key, typename Value>
std::optional<db::Code> from_path(const Epoch& epoch, const std::multimap<Key, Value>& rows, const Key& key,
                                  Value& found) {
  if (!epoch.path.complete.value_or(false)) return std::nullopt;
  const auto [first, last] = rows.equal_range(key);
  if (first == last) return db::Code::no_row;
  if (std::next(first) != last) return std::nullopt;
  found = first->second;
  return db::Code::ok;
}

// Where a trace looks: at the rows the block wrote and at the database where
// they do not answer (loading), or at the rows alone (comparing an epoch with
// the stored one before loading it, when a look-up of the database would be
// reported before the block's echo).
enum class Sources { rows_and_database, rows_only };

// What a trace found: the sensor component, or the message naming the link it
// did not find. Neither when the rows alone do not answer.
struct Trace {
  std::optional<Origin> origin;
  std::string missing;
};

// Follows the signal back from the datalogger physical channel through the
// digitizer channel that feeds it, and the filter-amplifier channel that
// feeds that one if there is one, to the sensor component. Every link must be
// a row of this epoch: a channel is never stored with another's sensor.
Trace trace_origin(Run& run, Epoch& epoch, PhysicalChannel& at, Sources sources) {
  std::string& sta = epoch.station.sta;
  std::string& net = epoch.station.net;
  const bool ask_database = sources == Sources::rows_and_database;
  const auto missing = [](std::string message) { return Trace{std::nullopt, std::move(message)}; };
  SignalPath::Link digi;  // digi_nb, digi_pchannel_nb
  std::optional<db::Code> found =
      from_path(epoch, epoch.path.digitizer_channels, {at.data_nb, at.pchannel_nb}, digi);
  // The rows of a block whose Station row was refused are not this epoch's.
  if (epoch.stored(run) && !found && ask_database)
    found = run.select(
        "select digi_nb ,pchannel_nb into :b0,:b1  from Station_Digitizer_PChannel where ((((sta=:b2 and "
        "net=:b3) and ondate=:b4) and data_nb=:b5) and data_pchannel=:b6)",
        {db::bind(digi.first), db::bind(digi.second), db::bind(sta), db::bind(net), db::bind(epoch.block.s_dat),
         db::bind(at.data_nb), db::bind(at.pchannel_nb)});
  if (!epoch.stored(run)) refuse_stored_epoch(run, epoch);
  const auto no_digitizer_channel = [&] {
    return missing(text_of("\n\n Error: Couldn't find digitizer channel feeding datalogger [%d:%d].\n\n",
                           at.data_nb, at.pchannel_nb));
  };
  if (!epoch.stored(run)) return no_digitizer_channel();
  if (!found) return {};
  if (found != db::Code::ok) return no_digitizer_channel();

  SignalPath::Link filamp;  // filamp_nb, filamp_pchannel_nb
  std::optional<db::Code> through_filamp = from_path(epoch, epoch.path.filamp_channels, digi, filamp);
  if (!through_filamp && ask_database)
    through_filamp = run.select(
        "select filamp_nb ,pchannel_nb into :b0,:b1  from Station_Filamp_PChannel where (((((sta=:b2 and net=:b3) "
        "and ondate=:b4) and next_hard_type='D') and next_hard_nb=:b5) and next_hard_pchannel=:b6)",
        {db::bind(filamp.first), db::bind(filamp.second), db::bind(sta), db::bind(net), db::bind(epoch.block.s_dat),
         db::bind(digi.first), db::bind(digi.second)});
  if (!through_filamp) return {};
  SignalPath::Link component;  // sensor_nb, component_nb
  if (through_filamp == db::Code::ok) {
    found = from_path(epoch, epoch.path.sensor_components, {'F', filamp.first, filamp.second}, component);
    if (!found && ask_database)
      found = run.select(
          "select sensor_nb ,component_nb into :b0,:b1  from Station_Sensor_Component where (((((sta=:b2 and "
          "net=:b3) and ondate=:b4) and next_hard_type='F') and next_hard_nb=:b5) and next_hard_pchannel=:b6)",
          {db::bind(component.first), db::bind(component.second), db::bind(sta), db::bind(net),
           db::bind(epoch.block.s_dat), db::bind(filamp.first), db::bind(filamp.second)});
    if (!found) return {};
    if (found != db::Code::ok)
      return missing(text_of("\n\n Error: Couldn't find sensor component feeding Filter-Amplifier [%d:%d].\n\n",
                             filamp.first, filamp.second));
  } else {
    // Several filter-amplifier channels feeding one digitizer channel (an SQL
    // error, reported) leave no single path from the digitizer to a sensor.
    if (through_filamp != db::Code::error) {
      found = from_path(epoch, epoch.path.sensor_components, {'D', digi.first, digi.second}, component);
      if (!found && ask_database)
        found = run.select(
            "select sensor_nb ,component_nb into :b0,:b1  from Station_Sensor_Component where (((((sta=:b2 and "
            "net=:b3) and ondate=:b4) and next_hard_type='D') and next_hard_nb=:b5) and next_hard_pchannel=:b6)",
            {db::bind(component.first), db::bind(component.second), db::bind(sta), db::bind(net),
             db::bind(epoch.block.s_dat), db::bind(digi.first), db::bind(digi.second)});
      if (!found) return {};
    }
    if (through_filamp == db::Code::error || found != db::Code::ok)
      return missing(text_of("\n\n Error: Couldn't find sensor component feeding digitizer [%d:%d].\n\n",
                             digi.first, digi.second));
  }

  Origin origin{component.first, component.second, 0};
  found = from_path(epoch, epoch.path.sensors, origin.sensor_nb, origin.sensor_id);
  if (!found && ask_database)
    found = run.select(
        "select sensor_id into :b0  from Station_Sensor where (((sta=:b1 and net=:b2) and ondate=:b3) and "
        "sensor_nb=:b4)",
        {db::bind(origin.sensor_id), db::bind(sta), db::bind(net), db::bind(epoch.block.s_dat),
         db::bind(origin.sensor_nb)});
  if (!found) return {};
  if (found != db::Code::ok)
    return missing(text_of("\n\n Error: Couldn't find station sensor [%d].\n\n", origin.sensor_nb));
  return {origin, {}};
}

// The unit at the input of a sensor component, as its response stages carry it.
constexpr std::string_view signal_unit_statement =
    "select distinct unit_in into :b0  from Response where seqresp_id=(select seqresp_id  from Sensor_Component "
    "where (sensor_id=:b1 and component_nb=:b2))";

// Whether the block's path is complete, learnt when its first logical
// channel is traced, together with the units of every sensor component that
// the block's rows lead to and the hardware of the next block, so that a
// backend with round trips waits once for them all, and once a block. The
// units are asked before the path is known to be stored: what a look-up
// finds is so whatever the block's rows, and only what is found is kept; the
// look-up of a component that gives no unit is made again where it is
// needed, and reported there.
void learn_path(Run& run, Epoch& epoch) {
  if (epoch.path.complete) return;
  std::vector<std::pair<std::int32_t, std::int32_t>> keys;  // sensor_id, component_nb
  for (const auto& [next, component] : epoch.path.sensor_components) {
    const auto [first, last] = epoch.path.sensors.equal_range(component.first);
    if (first == last || std::next(first) != last) continue;
    const std::pair key{first->second, component.second};
    if (!epoch.known.signal_units.contains(key) && std::find(keys.begin(), keys.end(), key) == keys.end())
      keys.push_back(key);
  }
  LookUps look_ups;
  for (const auto& key : keys)
    look_ups.add(signal_unit_statement, {key.first, key.second},
                 [&known = epoch.known, key](std::int32_t unit) { known.signal_units.emplace(key, unit); });
  if (epoch.next) add_hardware_look_ups(*epoch.next, epoch.known, look_ups);
  // Asking completes every statement sent before, so that whether one failed
  // is known without another wait.
  look_ups.ask(run);
  epoch.path.complete = epoch.stored(run) && !failed_since(run, epoch.row->number());
}

// The unit at the input of the component, when the run has found it.
std::optional<std::int32_t> known_signal_unit(const Epoch& epoch, const Origin& origin) {
  const auto found = epoch.known.signal_units.find({origin.sensor_id, origin.component_nb});
  if (found == epoch.known.signal_units.end()) return std::nullopt;
  return found->second;
}

std::int32_t signal_unit(Run& run, Epoch& epoch, Origin& origin) {
  if (const auto known = known_signal_unit(epoch, origin)) return *known;
  std::int32_t unit_signal = 0;
  if (run.select(signal_unit_statement,
                 {db::bind(unit_signal), db::bind(origin.sensor_id), db::bind(origin.component_nb)}) != db::Code::ok) {
    const auto serial = epoch.sensor_serials.find(origin.sensor_id);
    const std::string sensor_sn = serial == epoch.sensor_serials.end() ? std::string() : serial->second;
    stop(run, text_of("\n\n Error: Couldn't find units of sensor [%d:%d:%s:%d].\n\n", origin.sensor_nb,
                      origin.sensor_id, sensor_sn.c_str(), origin.component_nb));
  }
  return epoch.known.signal_units[{origin.sensor_id, origin.component_nb}] = unit_signal;
}

std::int32_t calibration_unit(Run& run, Epoch& epoch) { return epoch.known.units.get(run, respdb::FixedUnit::A); }

}  // namespace

std::optional<ChannelUnits> units_from_rows(Run& run, Epoch& epoch, PhysicalChannel& at) {
  learn_path(run, epoch);
  const Trace traced = trace_origin(run, epoch, at, Sources::rows_only);
  if (!traced.origin) return std::nullopt;
  const std::optional<std::int32_t> unit_signal = known_signal_unit(epoch, *traced.origin);
  if (!unit_signal) return std::nullopt;
  return ChannelUnits{*unit_signal, calibration_unit(run, epoch)};
}

std::string compression_pattern(const std::string& ctyp) {
  return ctyp == "STEIM1" ? "Steim-1%" : ctyp == "STEIM2" ? "Steim-2%" : ctyp;
}

void load_logical_channel(Run& run, Epoch& epoch, PhysicalChannel& at, std::int32_t lchannel_nb,
                          LogicalChannel& c) {
  run.echo(text_of("\n\t\t\t Logical channel %d: %s %6.2f %5.2f %5.2f %s %s %s %s %d", lchannel_nb, c.seed.c_str(),
                   static_cast<double>(c.sps), static_cast<double>(c.mrgf), static_cast<double>(c.ctol),
                   c.dtyp.c_str(), c.seq.c_str(), c.dfmt.c_str(), c.ctyp.c_str(), c.blks));
  std::int32_t seqfil_id = filter_sequence(run, epoch.known, c.seq);
  std::int32_t comp_type = compression_type(run, epoch.known, c.ctyp);
  if (!at.unit_signal) {
    learn_path(run, epoch);
    Trace traced = trace_origin(run, epoch, at, Sources::rows_and_database);
    if (!traced.origin) stop(run, traced.missing);
    at.unit_signal = signal_unit(run, epoch, *traced.origin);
  }
  std::int32_t unit_signal = *at.unit_signal;
  std::int32_t unit_calib = calibration_unit(run, epoch);
  insert_under(
      run, at.row,
      "insert into Station_Datalogger_LChannel(sta,net,data_nb,pchannel_nb,lchannel_nb,seqfil_id,seedchan,channel,"
      "channelsrc,location,rgain,rfrequency,samprate,clock_drift,flags,data_format,comp_type,unit_signal,unit_calib,"
      "block_size,ondate,offdate,remark,lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b6,'SEED',:b7,null ,:b8,:b9,"
      ":b10,:b11,:b12,:b13,:b14,:b15,:b16,:b17,:b18,null ,sysdate )",
      {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(at.data_nb), db::bind(at.pchannel_nb),
       db::bind(lchannel_nb), db::bind(seqfil_id), db::bind(c.seed), db::bind(c.seed), db::bind(c.loc), db::bind(c.mrgf),
       db::bind(c.sps), db::bind(c.ctol), db::bind(c.dtyp), db::bind(c.dfmt), db::bind(comp_type),
       db::bind(unit_signal), db::bind(unit_calib), db::bind(c.blks), db::bind(epoch.block.s_dat),
       db::bind(epoch.block.e_dat)});
}

}  // namespace siteload
