#pragma once
// A station epoch of the station description file: the station of the last
// SCODE line and the instrumentation block of an STINST line. Every row the
// block writes carries sta, net and the epoch's dates, and every look-up made
// for it is made at the epoch's on-date.

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "run.h"
#include "table_file.h"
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
  // Whether the database took it: asked once every statement sent so far has
  // completed.
  bool stored(respdb::Run& run);
  // Its number among the run's statements sent without waiting.
  std::uint64_t number() const { return number_; }
  // Whether the database took it, when that is known without asking.
  std::optional<bool> known() const { return stored_; }

 private:
  std::uint64_t number_ = 0;
  std::optional<bool> stored_;
};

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

// The lines of the block, read ahead before any row of it is written, so
// that the hardware it names is looked up together (one wait, where the
// backend has round trips) instead of at each sensor, filter-amplifier and
// datalogger line. Loading takes them in the order they were read. Bad input
// met while reading ahead (the file ends, a line starts a record) is raised
// where loading takes the line; a line whose counted fields cannot be read
// ends the reading ahead there, and loading meets the fault on that line as
// before. A block longer than the limit is read ahead only in part.
class BlockLines {
 public:
  explicit BlockLines(respdb::TableFile& table) : table_(table) {}

  // Reading ahead: the next line, as TableFile::expect reads it. Throws
  // BadInput (kept for loading) or Full.
  const respdb::Line& read(std::string_view what, int count, const respdb::Line& announced_by);
  struct Full {};
  // Every line of the block was read ahead.
  void read_whole() { whole_ = true; }
  bool whole() const { return whole_; }

  respdb::Fields fields(const respdb::Line& line) const { return respdb::Fields(table_, line); }

  // Loading: the next line of the block, read ahead or read now.
  respdb::Line take(std::string_view what, int count, const respdb::Line& announced_by);

  // Reading ahead of a block that this run will load later: every line read
  // goes back to the table file, after `before`, with the failure met.
  void hand_back(std::deque<respdb::Line> before);

  // The first words of the lines loading took: the labels this block's
  // lines carry.
  std::set<std::string, std::less<>> take_labels() { return std::move(labels_); }

 private:
  struct Read {
    std::string_view what;
    respdb::Line line;
  };
  respdb::TableFile& table_;
  // A deque: a line read ahead stays where it is while more are read, and
  // the reading ahead holds on to the line that announced the ones it reads.
  std::deque<Read> lines_;
  std::size_t taken_ = 0;
  bool whole_ = false;
  // The bad input met reading the line after the last one read ahead.
  std::exception_ptr failure_;
  std::set<std::string, std::less<>> labels_;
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

// The statements that find a sensor, filter-amplifier or datalogger by its
// serial number at the epoch's on-date.
constexpr std::string_view sensor_by_serial =
    "select sensor_id into :b0  from Sensor where ((serial_nb=:b1 and :b2>=ondate) and :b2<=offdate)";
constexpr std::string_view filamp_by_serial =
    "select filamp_id into :b0  from Filamp where ((serial_nb=:b1 and :b2>=ondate) and :b2<=offdate)";
constexpr std::string_view datalogger_by_serial =
    "select data_id into :b0  from Datalogger where ((serial_nb=:b1 and :b2>=ondate) and :b2<=offdate)";

// A look-up of find_by_serial() that the block will make.
struct SerialLookUp {
  std::string_view statement;
  std::string serial_nb;
};

struct Epoch {
  Epoch(const Station& of, const respdb::Line& line, KnownNames& names, respdb::TableFile& table)
      : station(of), stinst_line(line), lines(table), known(names) {}

  Station station;
  const respdb::Line& stinst_line;
  std::int32_t nb_sensor = 0;
  std::int32_t nb_filamp = 0;
  std::int32_t nb_digi = 0;
  std::int32_t nb_data = 0;
  std::string s_dat;
  std::string e_dat;
  BlockLines lines;
  // The Station row: the block's look-ups find only rows written under it.
  std::optional<ParentRow> row;
  bool stored(respdb::Run& run) { return row->stored(run); }
  // The serial numbers of the sensors the block's look-ups found, by their
  // identifier: a message about a sensor that a logical channel leads to
  // names it.
  std::map<std::int32_t, std::string> sensor_serials;
  SignalPath path;
  KnownNames& known;
};

// The identifier of the sensor, filter-amplifier or datalogger that
// `statement` finds by its serial number at the epoch's on-date; the abort
// sequence with `not_found` (serial number, date) when there is none.
std::int32_t find_by_serial(respdb::Run& run, std::string_view statement, std::string& serial_nb, Epoch& epoch,
                            const char* not_found);

// The database date of an on-date or off-date word of an STINST line.
std::string database_date(respdb::Run& run, const respdb::Fields& f, std::size_t word, std::string_view field,
                          KnownNames& known);
// The counts and dates of the STINST line that opens the block.
void read_block_line(respdb::Run& run, const respdb::Fields& f, Epoch& epoch);

// Reads the block's lines ahead (BlockLines) and looks up together the
// hardware they name that the run has not found yet, keeping what is found
// for find_by_serial(); what is not found is looked up again where the block
// needs it, and ends the run there as before.
void look_up_block_hardware(respdb::Run& run, Epoch& epoch);
// Once the block is read ahead whole, on a backend with round trips: reads on
// to the next block of the file and reads it ahead as loading will, so that
// the look-ups of its hardware go with `look_ups`, which this block waits for
// anyway. Every line read goes back to the table file, which hands it to the
// reading loop as if it had never been read.
void look_up_next_block_hardware(respdb::Run& run, const Epoch& epoch, LookUps& look_ups);
// The reading ahead of each group of the block: its lines, and the look-ups
// that they will need.
void read_ahead_hardware(Epoch& epoch, std::vector<SerialLookUp>& look_ups);
void read_ahead_dataloggers(Epoch& epoch, std::vector<SerialLookUp>& look_ups);

// The sensor, filter-amplifier and digitizer groups of the block.
void load_sensors(respdb::Run& run, Epoch& epoch);
void load_filamps(respdb::Run& run, Epoch& epoch);
void load_digitizers(respdb::Run& run, Epoch& epoch);
// The datalogger groups, with their physical and logical channels.
void load_dataloggers(respdb::Run& run, Epoch& epoch);

}  // namespace siteload
