#pragma once
// A station epoch of the station description file: the station of the last
// SCODE line and the instrumentation block of an STINST line. Every row the
// block writes carries sta, net and the epoch's dates, and every look-up made
// for it is made at the epoch's on-date.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <map>
#include <string>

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

// Identifiers found by name in this run: a filter sequence or a data format
// is looked up once, however many logical channels name it.
struct KnownNames {
  std::map<std::string, std::int32_t> filter_sequences;
  std::map<std::string, std::int32_t> formats;
  respdb::UnitIds units;
};

struct Epoch {
  Epoch(const Station& of, const respdb::Line& line, KnownNames& names)
      : station(of), stinst_line(line), known(names) {}

  Station station;
  const respdb::Line& stinst_line;
  std::int32_t nb_sensor = 0;
  std::int32_t nb_filamp = 0;
  std::int32_t nb_digi = 0;
  std::int32_t nb_data = 0;
  std::string s_dat;
  std::string e_dat;
  // Whether the database took the Station row: the block's look-ups find
  // only rows written under it.
  bool stored = false;
  // The serial numbers of the sensors the block's look-ups found, by their
  // identifier: a message about a sensor that a logical channel leads to
  // names it.
  std::map<std::int32_t, std::string> sensor_serials;
  KnownNames& known;
};

// Rows of the block hang under the Station row, and some under other rows of
// the block (components under their sensor, logical channels under their
// physical channel), by key: a row whose parent the database refused would
// otherwise be stored under an earlier row of the same key. Such a row is
// refused as the database refuses a row without its parent.
//
// A parent row: inserted unless its own parent was refused, and waited for;
// whether the database took it.
bool insert_parent(respdb::Run& run, bool parent_stored, std::string_view statement,
                   std::initializer_list<db::Bind> binds);
// A row of the block: inserted unless its parent was refused.
void insert_child(respdb::Run& run, bool parent_stored, std::string_view statement,
                  std::initializer_list<db::Bind> binds);

// The identifier of the sensor, filter-amplifier or datalogger that
// `statement` finds by its serial number at the epoch's on-date; the abort
// sequence with `not_found` (serial number, date) when there is none.
std::int32_t find_by_serial(respdb::Run& run, std::string_view statement, std::string& serial_nb, Epoch& epoch,
                            const char* not_found);

// The sensor, filter-amplifier and digitizer groups of the block.
void load_sensors(respdb::Run& run, Epoch& epoch);
void load_filamps(respdb::Run& run, Epoch& epoch);
void load_digitizers(respdb::Run& run, Epoch& epoch);
// The datalogger groups, with their physical and logical channels.
void load_dataloggers(respdb::Run& run, Epoch& epoch);

}  // namespace siteload
