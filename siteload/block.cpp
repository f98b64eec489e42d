#include "block.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

#include "dates.h"
#include "epoch.h"

namespace siteload {
namespace {

using respdb::Fields;
using respdb::Line;

constexpr std::size_t text_width = 31;

std::int32_t hardware_count(const Fields& f, std::size_t word, std::string_view field) {
  const std::int32_t count = f.integer(word, field);
  if (count < 0) f.fail(field, std::to_string(count) + " is not a count of hardware (a count is 0 or more)");
  return count;
}

// The on-date and off-date words of the STINST lines are converted once each
// per run: the conversion depends on the word alone.
std::string database_date(respdb::Run& run, const Fields& f, std::size_t word, std::string_view field,
                          KnownNames& known) {
  if (f.has(word))
    if (auto found = known.dates.find(f.word(word, field)); found != known.dates.end()) return found->second;
  std::string date = respdb::convert_date(run, f, word, field);
  known.dates.emplace(f.word(word, field), date);
  return date;
}

void read_counts_and_dates(respdb::Run& run, const Fields& f, Block& block, KnownNames& known) {
  block.nb_sensor = hardware_count(f, 1, "nb_sensor");
  block.nb_filamp = hardware_count(f, 2, "nb_filamp");
  block.nb_digi = hardware_count(f, 3, "nb_digi");
  block.nb_data = hardware_count(f, 4, "nb_data");
  block.s_dat = database_date(run, f, 5, "on-date", known);
  block.e_dat = database_date(run, f, 6, "off-date", known);
  // Database dates are written with fixed widths: as texts they compare as the dates do.
  if (block.e_dat == block.s_dat)
    f.fail("off-date", "the epoch ends when it starts (" + block.s_dat + "): it holds no time");
  if (block.e_dat < block.s_dat)
    f.fail("off-date", "the epoch ends (" + block.e_dat + ") before it starts (" + block.s_dat + ")");
  block.counts_read = true;
}

// The lines of one block, read in order, each with the label it carries.
class BlockReader {
 public:
  BlockReader(respdb::TableFile& table, Block& block) : table_(table), block_(block) {}

  // The next line, announced by `count` of `announced_by` (TableFile::expect).
  Line next(std::string_view what, std::int64_t count, const Line& announced_by) {
    const int announced = static_cast<int>(std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
    Line line = table_.expect(what, announced, announced_by);
    if (std::string label = respdb::first_word(line.text); !label.empty()) block_.labels.insert(std::move(label));
    return line;
  }
  Fields fields(const Line& line) const { return Fields(table_, line); }

 private:
  respdb::TableFile& table_;
  Block& block_;
};

// The short form places the sensor at the station; the long form gives its
// own position.
Sensor read_sensor(const Fields& f) {
  const std::size_t words = f.count();
  if (words == 6 || words == 7)
    f.fail("sensor line", std::to_string(words) + " words: a sensor line has 5 (short form) or 8 (long form)");
  Sensor s;
  s.sensor_sn = f.text(1, "sensor_sn", text_width);
  s.sensor_nb = f.integer(2, "sensor_nb");
  if (words < 8) {
    s.at_station = true;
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

// The short form feeds the block's filter-amplifiers when it has any, else a
// digitizer; the long form names the kind by the first character of its
// eighth word.
Component read_component(const Fields& f, const Block& block) {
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
    c.pdtyp = block.nb_filamp != 0 ? 'F' : 'D';
  return c;
}

Filamp read_filamp(const Fields& f) {
  Filamp a;
  a.preamp_sn = f.text(1, "preamp_sn", text_width);
  a.nch = f.integer(2, "nch");
  return a;
}

FilampChannel read_filamp_channel(const Fields& f) {
  FilampChannel c;
  c.dno = f.integer(2, "dno");
  c.channel_nb = f.integer(3, "channel_nb");
  c.dch = f.integer(4, "dch");
  return c;
}

Digitizer read_digitizer(const Fields& f) {
  Digitizer d;
  d.digi_sn = f.text(1, "digi_sn", text_width);
  d.nb_pri = f.integer(2, "nb_pri");
  d.nb_aux = f.integer(3, "nb_aux");
  d.nb_cha = std::int64_t{d.nb_pri} + d.nb_aux;
  return d;
}

// The short form is the digitizer's channel of the same number.
DigitizerChannel read_digitizer_channel(const Fields& f) {
  DigitizerChannel c;
  c.dln = f.integer(2, "dln");
  c.dtyp = f.text(3, "dtyp", text_width);
  c.channel_nb = f.integer(4, "channel_nb");
  c.dlch = f.integer(5, "dlch");
  c.pol = f.text(6, "pol", text_width);
  c.drch = f.has(7) ? f.integer(7, "drch") : c.channel_nb;
  return c;
}

Datalogger read_datalogger(const Fields& f) {
  Datalogger d;
  d.data_sn = f.text(1, "data_sn", text_width);
  d.dnch = f.integer(2, "dnch");
  return d;
}

PhysicalChannelLine read_physical_channel(const Fields& f) {
  PhysicalChannelLine c;
  c.channel_nb = f.integer(2, "channel_nb");
  c.dtyp = f.text(3, "dtyp", text_width);
  c.dlch = f.integer(4, "dlch");
  f.word(5, "word 6");
  c.seed_io = f.text(6, "seed_io", text_width);
  c.nbf = f.integer(7, "nbf");
  return c;
}

// An optional last word: the location code that tells apart two sensors of
// one kind at a station. Without it, the two blanks of a channel that has
// none, as files written before it was known read.
std::string read_location(const Fields& f) {
  if (!f.has(11)) return "  ";
  std::string loc = f.text(11, "loc", 2);
  for (char c : loc)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      f.fail("loc", "\"" + loc + "\" is not a location code (up to two letters or digits)");
  return loc;
}

LogicalChannel read_logical_channel(const Fields& f) {
  LogicalChannel c;
  c.seed = f.text(2, "seed", text_width);
  c.sps = f.real(3, "sps");
  c.mrgf = f.real(4, "mrgf");
  c.ctol = f.real(5, "ctol");
  c.dtyp = f.text(6, "dtyp", text_width);
  c.seq = f.text(7, "seq", text_width);
  c.dfmt = f.text(8, "dfmt", text_width);
  c.ctyp = f.text(9, "ctyp", text_width);
  c.blks = f.integer(10, "blks");
  c.loc = read_location(f);
  return c;
}

// The `count` lines of `what` that `announced_by` announces, each read into a
// record appended to `records` as soon as its line is read, then handed to
// `under` with its line to read the lines it announces in turn: what was
// parsed before a bad line is loaded before that line's fault is raised.
template <typename Record, typename Read, typename Under>
void parse_counted(BlockReader& reader, std::string_view what, std::int64_t count, const Line& announced_by,
                   std::vector<Record>& records, Read read, Under under) {
  for (std::int64_t i = 1; i <= count; ++i) {
    const Line line = reader.next(what, count, announced_by);
    under(records.emplace_back(read(reader.fields(line))), line);
  }
}

constexpr auto no_lines_under = [](const auto&, const Line&) {};

void parse_sensors(BlockReader& reader, Block& block) {
  parse_counted(reader, "sensor line", block.nb_sensor, block.stinst, block.sensors, read_sensor,
                [&](Sensor& s, const Line& line) {
                  parse_counted(reader, "component line", s.nb_component, line, s.components,
                                [&block](const Fields& f) { return read_component(f, block); }, no_lines_under);
                });
}

void parse_filamps(BlockReader& reader, Block& block) {
  parse_counted(reader, "preamplifier line", block.nb_filamp, block.stinst, block.filamps, read_filamp,
                [&](Filamp& a, const Line& line) {
                  parse_counted(reader, "filter-amplifier channel line", a.nch, line, a.channels, read_filamp_channel,
                                no_lines_under);
                });
}

void parse_digitizers(BlockReader& reader, Block& block) {
  parse_counted(reader, "digitizer line", block.nb_digi, block.stinst, block.digitizers, read_digitizer,
                [&](Digitizer& d, const Line& line) {
                  parse_counted(reader, "digitizer channel line", d.nb_cha, line, d.channels, read_digitizer_channel,
                                no_lines_under);
                });
}

void parse_dataloggers(BlockReader& reader, Block& block) {
  parse_counted(reader, "datalogger line", block.nb_data, block.stinst, block.dataloggers, read_datalogger,
                [&](Datalogger& d, const Line& line) {
                  parse_counted(reader, "physical channel line", d.dnch, line, d.physical_channels,
                                read_physical_channel, [&](PhysicalChannelLine& c, const Line& physical_line) {
                                  parse_counted(reader, "logical channel line", c.nbf, physical_line,
                                                c.logical_channels, read_logical_channel, no_lines_under);
                                });
                });
}

}  // namespace

Block open_block(respdb::Run& run, const Line& stinst, KnownNames& known) {
  Block block;
  block.stinst = stinst;
  try {
    read_counts_and_dates(run, Fields(run.table(), block.stinst), block, known);
  } catch (const respdb::BadInput& bad) {
    block.failure = bad;
  }
  return block;
}

void parse_groups(respdb::TableFile& table, Block& block) {
  if (!block.counts_read || block.groups_parsed) return;
  block.groups_parsed = true;
  BlockReader reader(table, block);
  try {
    parse_sensors(reader, block);
    parse_filamps(reader, block);
    parse_digitizers(reader, block);
    parse_dataloggers(reader, block);
  } catch (const respdb::BadInput& bad) {
    block.failure = bad;
  }
}

std::vector<SerialLookUp> serial_look_ups(const Block& block) {
  std::vector<SerialLookUp> look_ups;
  for (const Sensor& s : block.sensors) look_ups.push_back({sensor_by_serial, s.sensor_sn});
  for (const Filamp& a : block.filamps) look_ups.push_back({filamp_by_serial, a.preamp_sn});
  for (const Datalogger& d : block.dataloggers) look_ups.push_back({datalogger_by_serial, d.data_sn});
  return look_ups;
}

}  // namespace siteload
