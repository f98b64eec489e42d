#pragma once
// An instrumentation block of the station description file, parsed whole
// before any row of it is written: the STINST line's counts and dates, then
// the groups they announce, as records. Parsing stops at the first bad input
// and keeps it; loading raises it where it comes to the record that is
// missing, so that what the block does before that line (an echo, an abort
// for a look-up) happens as if the lines were read one by one.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "run.h"
#include "table_file.h"

namespace siteload {

struct KnownNames;

struct Component {
  std::int32_t channel_nb = 0;
  std::int32_t pdn = 0;
  std::string dtyp;
  float az = 0, dip = 0;
  std::int32_t pdch = 0;
  char pdtyp = 0;
};

struct Sensor {
  std::string sensor_sn;
  std::int32_t sensor_nb = 0;
  // The short form places the sensor at the station, which is known when
  // the block is loaded.
  bool at_station = false;
  float slat = 0, slon = 0, selev = 0;
  float depth = 0;
  std::int32_t nb_component = 0;
  std::vector<Component> components;
};

struct FilampChannel {
  std::int32_t dno = 0;
  std::int32_t channel_nb = 0;
  std::int32_t dch = 0;
};

struct Filamp {
  std::string preamp_sn;
  std::int32_t nch = 0;
  std::vector<FilampChannel> channels;
};

struct DigitizerChannel {
  std::int32_t dln = 0;
  std::string dtyp;
  std::int32_t channel_nb = 0;
  std::int32_t dlch = 0;
  std::string pol;
  std::int32_t drch = 0;
};

struct Digitizer {
  std::string digi_sn;
  std::int32_t nb_pri = 0, nb_aux = 0;
  // Two counts near the integer limit must not overflow into a small count.
  std::int64_t nb_cha = 0;
  std::vector<DigitizerChannel> channels;
};

struct LogicalChannel {
  std::string seed;
  float sps = 0, mrgf = 0, ctol = 0;
  std::string dtyp, seq, dfmt, ctyp;
  std::int32_t blks = 0;
  std::string loc;
};

struct PhysicalChannelLine {
  std::int32_t channel_nb = 0;
  // The label word and its number are for the reader: echoed, not stored.
  std::string dtyp;
  std::int32_t dlch = 0;
  std::string seed_io;
  std::int32_t nbf = 0;
  std::vector<LogicalChannel> logical_channels;
};

struct Datalogger {
  std::string data_sn;
  std::int32_t dnch = 0;
  std::vector<PhysicalChannelLine> physical_channels;
};

struct Block {
  respdb::Line stinst;
  // Whether the STINST line's counts and dates were read; when they were
  // not, `failure` is the bad input of the STINST line itself.
  bool counts_read = false;
  bool groups_parsed = false;
  std::int32_t nb_sensor = 0;
  std::int32_t nb_filamp = 0;
  std::int32_t nb_digi = 0;
  std::int32_t nb_data = 0;
  std::string s_dat;
  std::string e_dat;
  std::vector<Sensor> sensors;
  std::vector<Filamp> filamps;
  std::vector<Digitizer> digitizers;
  std::vector<Datalogger> dataloggers;
  // The bad input that ended the parsing; none when the block was read whole.
  std::optional<respdb::BadInput> failure;
  // The first words of the block's lines: the labels they carry.
  std::set<std::string, std::less<>> labels;

  bool whole() const { return groups_parsed && !failure; }
  // Record `place` (from 1) of `records`, whose count announces it: when
  // parsing stopped before it, the bad input that stopped it is raised.
  template <typename Record>
  Record& at(std::vector<Record>& records, std::int64_t place) const {
    if (place > static_cast<std::int64_t>(records.size())) throw *failure;
    return records[static_cast<std::size_t>(place - 1)];
  }
};

// The block that `stinst` opens, with the counts and dates of that line (or
// its bad input). The dates are converted as the database converts them,
// which may ask it.
Block open_block(respdb::Run& run, const respdb::Line& stinst, KnownNames& known);
// Parses the groups that the block's counts announce, from the lines that
// follow its STINST line in `table`.
void parse_groups(respdb::TableFile& table, Block& block);

// The statements that find a sensor, filter-amplifier or datalogger by its
// serial number at the epoch's on-date.
constexpr std::string_view sensor_by_serial =
    "select sensor_id into :b0  from Sensor where ((serial_nb=:b1 and :b2>=ondate) and :b2<=offdate)";
constexpr std::string_view filamp_by_serial =
    "select filamp_id into :b0  from Filamp where ((serial_nb=:b1 and :b2>=ondate) and :b2<=offdate)";
constexpr std::string_view datalogger_by_serial =
    "select data_id into :b0  from Datalogger where ((serial_nb=:b1 and :b2>=ondate) and :b2<=offdate)";

// A look-up by serial number that loading the block will make.
struct SerialLookUp {
  std::string_view statement;
  std::string_view serial_nb;
};
// Those of the parsed block, in file order.
std::vector<SerialLookUp> serial_look_ups(const Block& block);

}  // namespace siteload
