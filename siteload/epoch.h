#pragma once
// A station epoch of the station description file: the station of the last
// SCODE line and the instrumentation block of an STINST line. Every row the
// block writes carries sta, net and the epoch's dates, and every look-up made
// for it is made at the epoch's on-date.

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "block.h"
#include "run.h"
#include "units.h"

namespace siteload {

namespace db = respdb::db;

struct Station {
  std::string sta;
  std::string net;
  float lat = 0;
  float lon = 0;
  float elev = 0;
  std::string staname;
};

// What the run has found in rows that it does not write itself, and that no
// statement of the run changes: each is looked up once, however many
// epochs, groups or logical channels name it. Only what was found is kept;
// a look-up that finds nothing is made again, and ends the run as before.
struct KnownNames {
  std::map<std::string, std::int32_t> filter_sequences;
  std::map<std::string, std::int32_t> formats;
  // The database date of each date word of the STINST lines.
  std::map<std::string, std::string, std::less<>> dates;
  // A sensor, filter-amplifier or datalogger by the statement that finds it,
  // its serial number and the on-date it is looked up at.
  std::map<std::tuple<std::string_view, std::string, std::string>, std::int32_t> hardware;
  // The unit at the input of a sensor component, by (sensor_id, component_nb).
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> signal_units;
  respdb::UnitIds units;
};

// Rows of the block hang under the Station row, and some under other rows of
// the block (components under their sensor, logical channels under their
// physical channel), by key: a row whose parent the database refused would
// otherwise be stored under an earlier row of the same key. Such a row is
// refused as the database refuses a row without its parent.
//
// A row that other rows of the block are written under (the Station row, a
// station sensor, a datalogger physical channel), sent without waiting for
// its outcome; so are the rows under it, refused in their place if it turns
// out refused, so that a parent and its rows reach the database together and
// a block waits for none of its rows.
class ParentRow {
 public:
  // The Station row, under no other row of the block.
  ParentRow(respdb::Run& run, std::string_view statement, std::initializer_list<db::Bind> binds);
  // A row under `parent`.
  ParentRow(respdb::Run& run, const ParentRow& parent, std::string_view statement,
            std::initializer_list<db::Bind> binds);
  // The Station row of an epoch stored before and left as it is (--replace,
  // unchanged): neither it nor any row under it is written again.
  static ParentRow stored_before();
  // Whether the database took it: asked once every statement sent so far has
  // completed.
  bool stored(respdb::Run& run);
  // Its number among the run's statements sent without waiting.
  std::uint64_t number() const { return number_; }
  // Whether the database took it, when that is known without asking.
  std::optional<bool> known() const { return stored_; }
  bool left_as_stored() const { return left_as_stored_; }

 private:
  ParentRow() = default;

  std::uint64_t number_ = 0;
  std::optional<bool> stored_;
  bool left_as_stored_ = false;
};

// Whether statement number `sent` of the run, or one sent after it, failed,
// once every statement sent so far has completed: whether the rows the
// block sent since are all stored.
bool failed_since(respdb::Run& run, std::uint64_t sent);

// A row under `parent` that no row of the block is written under.
void insert_under(respdb::Run& run, const ParentRow& parent, std::string_view statement,
                  std::initializer_list<db::Bind> binds);

// The rows a logical channel's signal is traced back through, as the block
// sent them: (sta, net, ondate) is the block's own key, so once the Station
// row is the block's, every row of the epoch is one of these. They answer
// the tracing look-ups only while every statement of the block has
// succeeded, and only where one row matches; the database answers the rest.
struct SignalPath {
  using Link = std::pair<std::int32_t, std::int32_t>;
  // Station_Digitizer_PChannel: (data_nb, data_pchannel) to (digi_nb, pchannel_nb).
  std::multimap<Link, Link> digitizer_channels;
  // Station_Filamp_PChannel, all fed to a digitizer: (next_hard_nb,
  // next_hard_pchannel) to (filamp_nb, pchannel_nb).
  std::multimap<Link, Link> filamp_channels;
  // Station_Sensor_Component: (next_hard_type, next_hard_nb,
  // next_hard_pchannel) to (sensor_nb, component_nb).
  std::multimap<std::tuple<char, std::int32_t, std::int32_t>, Link> sensor_components;
  // Station_Sensor: sensor_nb to sensor_id.
  std::multimap<std::int32_t, std::int32_t> sensors;
  // Learnt when the block's first logical channel is traced (every row of
  // the path is written by then): whether every statement of the block so far
  // succeeded.
  std::optional<bool> complete;
};

// Look-ups of one whole number each, asked together: a backend with round
// trips waits once for them all. What is found is handed to the look-up's
// `keep`; what is not is looked up again where it is needed, and reported
// there.
class LookUps {
 public:
  using Input = std::variant<std::string, std::int32_t>;
  // `statement` binds the number found first, then `inputs`.
  void add(std::string_view statement, std::vector<Input> inputs, std::function<void(std::int32_t)> keep);
  bool empty() const { return look_ups_.empty(); }
  // Asking completes every statement sent before, also when there is
  // nothing to look up.
  void ask(respdb::Run& run);

 private:
  struct LookUp {
    std::string_view statement;
    std::vector<Input> inputs;
    std::function<void(std::int32_t)> keep;
    std::int32_t found = 0;
  };
  // A deque: the binds point into the look-ups.
  std::deque<LookUp> look_ups_;
};

struct Epoch {
  Epoch(const Station& at, Block& parsed, KnownNames& names) : station(at), block(parsed), known(names) {}

  Station station;
  // Its fields are bound to the block's statements.
  Block& block;
  KnownNames& known;
  // The block after this one, parsed ahead where the file allows it: its
  // hardware is looked up together with this block's units.
  const Block* next = nullptr;
  // The Station row: the block's look-ups find only rows written under it.
  std::optional<ParentRow> row;
  bool stored(respdb::Run& run) { return row->stored(run); }
  // The serial numbers of the sensors the block's look-ups found, by their
  // identifier: a message about a sensor that a logical channel leads to
  // names it.
  std::map<std::int32_t, std::string> sensor_serials;
  SignalPath path;
  // With --replace, what becomes of the epoch.
  std::optional<respdb::Run::RecordStatus> replacing;
};

// The identifier of the sensor, filter-amplifier or datalogger that
// `statement` finds by its serial number at the epoch's on-date; the abort
// sequence with `not_found` (serial number, date) when there is none.
std::int32_t find_by_serial(respdb::Run& run, std::string_view statement, std::string& serial_nb, Epoch& epoch,
                            const char* not_found);

// The look-ups of `block`'s hardware that the run has not made yet, each
// (statement, serial number) once, kept in `known` when found. What is not
// found is looked up again where the block needs it, and ends the run there.
void add_hardware_look_ups(const Block& block, KnownNames& known, LookUps& look_ups);

// The sensor, filter-amplifier and digitizer groups of the block.
void load_sensors(respdb::Run& run, Epoch& epoch);
void load_filamps(respdb::Run& run, Epoch& epoch);
void load_digitizers(respdb::Run& run, Epoch& epoch);
// The datalogger groups, with their physical and logical channels.
void load_dataloggers(respdb::Run& run, Epoch& epoch);

}  // namespace siteload
