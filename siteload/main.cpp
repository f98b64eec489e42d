// siteload: station epochs from a station description file — the station, the
// sensors, filter-amplifiers, digitizers and dataloggers installed during the
// epoch, how the signal flows between them, and the recorded channels.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "dates.h"
#include "epoch.h"
#include "run.h"
#include "station_name.h"
#include "text.h"

namespace {

namespace db = respdb::db;

using respdb::Fields;
using respdb::Line;
using respdb::Run;
using respdb::text_of;
using siteload::Epoch;
using siteload::Station;

// The station line sets the station of the epochs that follow it; nothing is
// written until an STINST line.
Station read_station(Run& run, const Line& line, const Fields& f) {
  Station s;
  s.sta = f.text(1, "sta", 6);
  s.net = f.text(2, "net", 8);
  s.lat = f.real(3, "lat");
  s.lon = f.real(4, "lon");
  s.elev = f.real(5, "elev");
  const std::string_view rest = respdb::after_words(line.text, 6);
  const respdb::StationName name = respdb::read_station_name(rest);
  if (!name.problem.empty()) f.fail("staname", name.problem);
  s.staname = f.text(name.name, line.text.size() - rest.size() + name.offset, "staname", 50);
  run.echo(text_of("\n Station : %s\t%s\t%f\t%f\t%f\t%s", s.sta.c_str(), s.net.c_str(), static_cast<double>(s.lat),
                   static_cast<double>(s.lon), static_cast<double>(s.elev), s.staname.c_str()));
  return s;
}

// The labels of positional lines: those of the example files, and those the
// blocks of this file carried. A line that starts with one right where a
// block's counts say the block has ended is a line of the block that a count
// left out: a count is short.
class BlockLabels {
 public:
  void block_ended(int stinst_line, std::set<std::string, std::less<>> labels) {
    labels_.merge(labels);
    ended_block_ = stinst_line;
  }
  void refuse_stray(const Fields& f) {
    const std::optional<int> ended_block = std::exchange(ended_block_, std::nullopt);
    if (ended_block && labels_.contains(f.keyword()))
      f.fail("label", respdb::quoted(f.keyword()) + " starts a line of the block of line " +
                          std::to_string(*ended_block) + " after the lines its counts announce (a count in it is short)");
  }

 private:
  std::set<std::string, std::less<>> labels_{"SENSOR", "COMP", "PREAMP", "CHAN", "DIGI", "DATLOG", "PCHAN", "LCHAN"};
  // The STINST line of the block that the line before ended.
  std::optional<int> ended_block_;
};

std::set<std::string, std::less<>> load_epoch(Run& run, const Line& line, const Fields& f,
                                              const std::optional<Station>& station, siteload::KnownNames& known) {
  if (!station) f.fail("sta", "an STINST line before any SCODE line: its instrumentation block has no station");
  Epoch e{*station, line, known, run.table()};
  siteload::read_block_line(run, f, e);
  run.echo(text_of("\n Instrument : %d\t%d\t%d\t%d\t%s\t%s", e.nb_sensor, e.nb_filamp, e.nb_digi, e.nb_data,
                   e.s_dat.c_str(), e.e_dat.c_str()));
  // The block's logical channels trace their signal through rows of this
  // epoch only when the database took it.
  e.row = siteload::ParentRow(
      run,
      "insert into Station(sta,net,lat,lon,elev,staname,nb_sensor,nb_filamp,nb_digi,nb_data,datumhor,datumver,ondate,"
      "offdate,lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9,null ,null ,:b10,:b11,sysdate )",
      {db::bind(e.station.sta), db::bind(e.station.net), db::bind(e.station.lat), db::bind(e.station.lon),
       db::bind(e.station.elev), db::bind(e.station.staname), db::bind(e.nb_sensor), db::bind(e.nb_filamp),
       db::bind(e.nb_digi), db::bind(e.nb_data), db::bind(e.s_dat), db::bind(e.e_dat)});
  siteload::look_up_block_hardware(run, e);
  siteload::load_sensors(run, e);
  siteload::load_filamps(run, e);
  siteload::load_digitizers(run, e);
  siteload::load_dataloggers(run, e);
  return e.lines.take_labels();
}

}  // namespace

int main(int argc, char** argv) {
  // The one word on the command line names the station, whose table file is
  // STATION.tbl.
  const respdb::Program program{
      .name = "siteload",
      .table_file = "<Station File>.tbl",
      .summary = "loads station epochs with their hardware and logical channels",
      .record_keywords = {"SCODE", "STINST"},
      .table_file_from_words = [](const std::vector<std::string>& words) -> std::optional<std::string> {
        if (words.size() != 1) return std::nullopt;
        return words[0] + ".tbl";
      },
      .words_synopsis = " <Station File>",
      .usage = "\n\n siteload <Station File>\n\n"};
  std::optional<Station> station;
  siteload::KnownNames known;
  BlockLabels labels;
  return respdb::run_loader(argc, argv, program, [&station, &known, &labels](Run& run, const Line& line) {
    const Fields f = run.fields(line);
    labels.refuse_stray(f);
    if (f.keyword() == "SCODE")
      station = read_station(run, line, f);
    else if (f.keyword() == "STINST")
      labels.block_ended(line.number, load_epoch(run, line, f, station, known));
  });
}
