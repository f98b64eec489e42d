// siteload: station epochs from a station description file — the station, the
// sensors, filter-amplifiers, digitizers and dataloggers installed during the
// epoch, how the signal flows between them, and the recorded channels.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "block.h"
#include "epoch.h"
#include "replace.h"
#include "run.h"
#include "station_name.h"
#include "text.h"

namespace {

namespace db = respdb::db;

using respdb::Fields;
using respdb::Line;
using respdb::Run;
using respdb::text_of;
using siteload::Block;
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
  void block_ended(Block& block) {
    labels_.merge(block.labels);
    ended_block_ = block.stinst.number;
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

// What the epoch loop read past a block: the lines up to the next STINST
// line, and the block that line opens, parsed.
struct Ahead {
  std::vector<Line> between;
  std::optional<Block> next;
  // Bad input met reading a line between the blocks, raised after the lines before it.
  std::optional<respdb::BadInput> failure;
};

// Lines between two blocks (station lines, comments) that reading ahead goes
// through: a block further on than that is not waited for soon.
constexpr std::size_t lines_between_blocks_limit = 100;

class StationFile {
 public:
  // Every line of the reading loop at the top level.
  void handle(Run& run, const Line& line) {
    const Fields f = run.fields(line);
    labels_.refuse_stray(f);
    if (f.keyword() == "SCODE")
      station_ = read_station(run, line, f);
    else if (f.keyword() == "STINST")
      load_epochs(run, siteload::open_block(run, line, known_));
  }

 private:
  // The epoch loop, from a block to the next one as long as reading ahead
  // finds it: the next block is parsed before this one is loaded, so that its
  // hardware is looked up while this block waits anyway.
  void load_epochs(Run& run, Block block) {
    for (;;) {
      Epoch epoch = open_epoch(run, block);
      Ahead ahead = read_ahead(run, block);
      epoch.next = ahead.next ? &*ahead.next : nullptr;
      load_hardware(run, epoch);
      if (epoch.replacing) run.record_status(*epoch.replacing);
      labels_.block_ended(block);
      for (const Line& line : ahead.between) handle(run, line);
      if (ahead.failure) throw *ahead.failure;
      if (!ahead.next) return;
      labels_.refuse_stray(run.fields(ahead.next->stinst));
      block = std::move(*ahead.next);
    }
  }

  // Reading ahead is worth it where the backend's answers cost round trips,
  // and safe only in a regular file, whose lines are all there (a pipe's
  // writer may still be writing them), after a block that was read whole.
  Ahead read_ahead(Run& run, const Block& block) {
    Ahead ahead;
    respdb::TableFile& table = run.table();
    if (!run.session().has_round_trips() || !block.whole() || !regular_file(table)) return ahead;
    try {
      Line line;
      while (ahead.between.size() < lines_between_blocks_limit && table.next(line)) {
        if (respdb::first_word(line.text) == "STINST") {
          ahead.next = siteload::open_block(run, line, known_);
          siteload::parse_groups(table, *ahead.next);
          break;
        }
        ahead.between.push_back(std::move(line));
      }
    } catch (const respdb::BadInput& bad) {
      ahead.failure = bad;
    }
    return ahead;
  }

  // The Station row of the block, written before the block's lines are
  // parsed, as a reader of a pipe sees it.
  Epoch open_epoch(Run& run, Block& block) {
    const Fields f = run.fields(block.stinst);
    if (!station_) f.fail("sta", "an STINST line before any SCODE line: its instrumentation block has no station");
    if (!block.counts_read) throw *block.failure;
    run.echo(text_of("\n Instrument : %d\t%d\t%d\t%d\t%s\t%s", block.nb_sensor, block.nb_filamp, block.nb_digi,
                     block.nb_data, block.s_dat.c_str(), block.e_dat.c_str()));
    Epoch e(*station_, block, known_);
    // A stored epoch is compared with the block whole.
    if (run.replacing()) {
      siteload::parse_groups(run.table(), block);
      e.replacing = siteload::make_way_for(run, e);
    }
    if (e.replacing == Run::RecordStatus::unchanged) {
      e.row = siteload::ParentRow::stored_before();
      return e;
    }
    // The block's logical channels trace their signal through rows of this
    // epoch only when the database took it.
    e.row = siteload::ParentRow(
        run,
        "insert into Station(sta,net,lat,lon,elev,staname,nb_sensor,nb_filamp,nb_digi,nb_data,datumhor,datumver,"
        "ondate,offdate,lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9,null ,null ,:b10,:b11,sysdate )",
        {db::bind(e.station.sta), db::bind(e.station.net), db::bind(e.station.lat), db::bind(e.station.lon),
         db::bind(e.station.elev), db::bind(e.station.staname), db::bind(block.nb_sensor), db::bind(block.nb_filamp),
         db::bind(block.nb_digi), db::bind(block.nb_data), db::bind(block.s_dat), db::bind(block.e_dat)});
    siteload::parse_groups(run.table(), block);
    return e;
  }

  // The block's hardware, looked up together before its first row needs it,
  // then its groups in file order.
  void load_hardware(Run& run, Epoch& e) {
    siteload::LookUps look_ups;
    siteload::add_hardware_look_ups(e.block, known_, look_ups);
    if (!look_ups.empty()) look_ups.ask(run);
    siteload::load_sensors(run, e);
    siteload::load_filamps(run, e);
    siteload::load_digitizers(run, e);
    siteload::load_dataloggers(run, e);
  }

  bool regular_file(const respdb::TableFile& table) {
    if (!regular_file_) {
      std::error_code unknown;
      regular_file_ = std::filesystem::is_regular_file(table.name(), unknown);
    }
    return *regular_file_;
  }

  std::optional<Station> station_;
  // Whether the station file is a regular file, once reading ahead asks.
  std::optional<bool> regular_file_;
  siteload::KnownNames known_;
  BlockLabels labels_;
};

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
        // The file's own name, typed by habit or by the shell's completion.
        if (words[0].ends_with(".tbl")) {
          respdb::note("siteload: reading " + words[0] + " as named (.tbl is added only to a name without it)");
          return words[0];
        }
        return words[0] + ".tbl";
      },
      .words_synopsis = " <Station File>",
      .usage = "\n\n siteload <Station File>\n\n",
      .words_advice = [](const std::vector<std::string>& words) {
        const std::string form = "name the station file without .tbl: siteload VLT1 reads VLT1.tbl";
        if (words.empty()) return form;
        std::string given;
        for (const std::string& w : words) given += " " + w;
        return text_of("one station file at a time, %zu given (%s); ", words.size(), given.c_str() + 1) + form;
      }};
  StationFile file;
  return respdb::run_loader(argc, argv, program,
                            [&file](Run& run, const Line& line) { file.handle(run, line); });
}
