// condload: filter-amplifiers with their channels and the channels' responses
// from filamp.tbl.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dates.h"
#include "run.h"
#include "stages.h"
#include "text.h"
#include "units.h"

namespace {

namespace db = respdb::db;

using respdb::Fields;
using respdb::Line;
using respdb::Run;
using respdb::text_of;

const respdb::StageKeywords& stage_keywords() {
  static const respdb::StageKeywords keywords;
  return keywords;
}

struct Filamp {
  std::string paid;
  std::string sn;
  std::string s_dat;
  std::string e_dat;
  // Stored in the row and also the number of channel lines asked of read_records.
  std::int32_t nb_pchan = 0;
};

struct Channel {
  std::int32_t i = 0;
  float gain = 0;
  float freq = 0;
  std::int32_t nb_line = 0;
  // Read or drawn only with --replace; 0 for a channel without a response
  // sequence.
  std::int32_t seqresp_id = 0;
};

Channel read_channel(std::int32_t i, const Fields& f) {
  return Channel{i, f.real(2, "gain"), f.real(3, "freq"), f.integer(4, "nb_line")};
}

void echo_channel(Run& run, const Channel& c) {
  run.echo(text_of("\n\t Channel : %f\t%f\t%d", static_cast<double>(c.gain), static_cast<double>(c.freq),
                   c.nb_line));
}

// A channel has a response sequence only when it has stages; they all carry V
// at their input and output.
void load_stages(Run& run, respdb::UnitIds& units, const Channel& c, const Line& line) {
  respdb::StageContext stage;
  if (c.nb_line != 0) {
    stage.unitout = units.get(run, respdb::FixedUnit::V);
    stage.unitin = stage.unitout;
  }
  stage_keywords().load(run, stage, c.nb_line, line);
}

void load_channel(Run& run, respdb::UnitIds& units, std::int32_t i, const Line& line, const Fields& f) {
  Channel c = read_channel(i, f);
  echo_channel(run, c);
  if (c.nb_line != 0)
    run.modify(
        "insert into Filamp_PChannel(filamp_id,pchannel_nb,gain,frequency,seqresp_id,lddate) values "
        "(filampseq.currval ,:b0,:b1,:b2,respseq.nextval ,sysdate )",
        {db::bind(c.i), db::bind(c.gain), db::bind(c.freq)});
  else
    run.modify(
        "insert into Filamp_PChannel(filamp_id,pchannel_nb,gain,frequency,seqresp_id,lddate) values "
        "(filampseq.currval ,:b0,:b1,:b2,null ,sysdate )",
        {db::bind(c.i), db::bind(c.gain), db::bind(c.freq)});
  load_stages(run, units, c, line);
}

Filamp read_filamp(Run& run, const Fields& f) {
  Filamp a;
  a.paid = f.text(1, "paid", 31);
  a.sn = f.text(2, "sn", 31);
  a.nb_pchan = f.integer(5, "nb_pchan");
  a.s_dat = respdb::convert_date(run, f, 3, "on-date");
  a.e_dat = respdb::convert_date(run, f, 4, "off-date");
  return a;
}

void echo_filamp(Run& run, const Filamp& a) {
  run.echo(text_of("\n Filter-Amplifier : %s\t%s\t%s\t%s\t%d", a.paid.c_str(), a.sn.c_str(), a.s_dat.c_str(),
                   a.e_dat.c_str(), a.nb_pchan));
}

void insert_filamp(Run& run, respdb::UnitIds& units, Filamp& a, const Line& line) {
  run.modify(
      "insert into Filamp(filamp_id,name,serial_nb,ondate,offdate,nb_pchannel,lddate) values "
      "(filampseq.nextval ,:b0,:b1,:b2,:b3,:b4,sysdate )",
      {db::bind(a.paid), db::bind(a.sn), db::bind(a.s_dat), db::bind(a.e_dat), db::bind(a.nb_pchan)});
  echo_filamp(run, a);
  stage_keywords().read_records(run.table(), "channel line", a.nb_pchan, line,
                                [&](std::int32_t i, const Line& channel_line, const Fields& channel) {
                                  load_channel(run, units, i, channel_line, channel);
                                });
}

// --replace: a stored filter-amplifier is compared with the file's, and
// replaced under its own identifier when they differ.
struct Record {
  Filamp a;
  std::vector<Channel> channels;
};

// The stored filter-amplifier of the record's serial number and on-date, or
// nullopt.
std::optional<Record> stored_record(Run& run, const Filamp& key, std::int32_t& filamp_id) {
  Record stored{key, {}};
  Filamp& a = stored.a;
  if (run.select("select filamp_id ,name ,offdate ,nb_pchannel into :b0,:b1,:b2,:b3  from Filamp where "
                 "(serial_nb=:b4 and ondate=:b5)",
                 {db::bind(filamp_id), db::bind(a.paid), db::bind(a.e_dat), db::bind(a.nb_pchan), db::bind(a.sn),
                  db::bind(a.s_dat)}) != db::Code::ok)
    return std::nullopt;
  Channel c;
  run.each_row(
      "select pchannel_nb ,gain ,frequency ,seqresp_id  from Filamp_PChannel where filamp_id=:b0 order by "
      "pchannel_nb",
      {db::bind(filamp_id)}, {db::bind(c.i), db::bind(c.gain), db::bind(c.freq), db::bind(c.seqresp_id)},
      [&] { stored.channels.push_back(c); });
  return stored;
}

// Channel j of a filter-amplifier is what a station epoch uses as its
// filter-amplifier's channel j: a replacement with fewer channels is refused
// while an epoch uses one beyond them.
void refuse_removed_channels(Run& run, const Fields& f, std::int32_t filamp_id, std::int32_t nb_pchan) {
  std::int32_t pchannel_nb = 0;
  respdb::refuse_removed_parts(
      run, f, "nb_pchan", "channels",
      "select distinct s.sta ,s.net ,s.ondate ,p.pchannel_nb  from Station_Filamp s ,Station_Filamp_PChannel p "
      "where (((((s.filamp_id=:b0 and p.sta=s.sta) and p.net=s.net) and p.ondate=s.ondate) and "
      "p.filamp_nb=s.filamp_nb) and p.pchannel_nb>:b1) order by s.net,s.sta,s.ondate,p.pchannel_nb",
      {db::bind(filamp_id), db::bind(nb_pchan)}, {db::bind(pchannel_nb)},
      [&] { return text_of("channel %d", pchannel_nb); });
}

// The file's channels, the stages of each written into a response sequence
// of its own, drawn here: the channel's row waits until the record is known
// to differ from the stored one.
std::vector<Channel> write_channel_stages(Run& run, respdb::UnitIds& units, const Filamp& a, const Line& line) {
  std::vector<Channel> channels;
  stage_keywords().read_records(run.table(), "channel line", a.nb_pchan, line,
                                [&](std::int32_t i, const Line& channel_line, const Fields& f) {
                                  Channel c = read_channel(i, f);
                                  echo_channel(run, c);
                                  if (c.nb_line != 0)
                                    run.select("select respseq.nextval  into :b0  from DUAL ",
                                               {db::bind(c.seqresp_id)});
                                  load_stages(run, units, c, channel_line);
                                  channels.push_back(c);
                                });
  return channels;
}

bool same(Run& run, const Record& stored, const Record& r) {
  const Filamp &a = stored.a, &b = r.a;
  if (a.paid != b.paid || a.e_dat != b.e_dat || a.nb_pchan != b.nb_pchan || stored.channels.size() != r.channels.size())
    return false;
  for (std::size_t j = 0; j < r.channels.size(); ++j) {
    const Channel &x = stored.channels[j], &y = r.channels[j];
    if (x.i != y.i || x.gain != y.gain || x.freq != y.freq || !respdb::same_stages(run, x.seqresp_id, y.seqresp_id))
      return false;
  }
  return true;
}

void insert_channel(Run& run, std::int32_t& filamp_id, Channel& c) {
  if (c.seqresp_id != 0)
    run.modify(
        "insert into Filamp_PChannel(filamp_id,pchannel_nb,gain,frequency,seqresp_id,lddate) values "
        "(:b0,:b1,:b2,:b3,:b4,sysdate )",
        {db::bind(filamp_id), db::bind(c.i), db::bind(c.gain), db::bind(c.freq), db::bind(c.seqresp_id)});
  else
    run.modify(
        "insert into Filamp_PChannel(filamp_id,pchannel_nb,gain,frequency,seqresp_id,lddate) values "
        "(:b0,:b1,:b2,:b3,null ,sysdate )",
        {db::bind(filamp_id), db::bind(c.i), db::bind(c.gain), db::bind(c.freq)});
}

void replace_filamp(Run& run, respdb::UnitIds& units, const Fields& f, const Line& line, Filamp& a) {
  run.hold_lock("Filamp " + a.sn + " " + a.s_dat);
  std::int32_t filamp_id = 0;
  const std::optional<Record> stored = stored_record(run, a, filamp_id);
  if (!stored) {
    insert_filamp(run, units, a, line);
    return run.record_status(Run::RecordStatus::new_record);
  }
  refuse_removed_channels(run, f, filamp_id, a.nb_pchan);
  echo_filamp(run, a);
  Record r{a, write_channel_stages(run, units, a, line)};
  if (same(run, *stored, r)) {
    for (const Channel& c : r.channels) respdb::delete_stages(run, c.seqresp_id);
    return run.record_status(Run::RecordStatus::unchanged);
  }
  run.modify(
      "update Filamp  set name=:b0,offdate=:b1,nb_pchannel=:b2,lddate=sysdate  where filamp_id=:b3",
      {db::bind(r.a.paid), db::bind(r.a.e_dat), db::bind(r.a.nb_pchan), db::bind(filamp_id)});
  run.modify("delete from Filamp_PChannel  where filamp_id=:b0", {db::bind(filamp_id)});
  for (const Channel& c : stored->channels) respdb::delete_stages(run, c.seqresp_id);
  for (Channel& c : r.channels) insert_channel(run, filamp_id, c);
  run.record_status(Run::RecordStatus::replaced);
}

void load_line(Run& run, respdb::UnitIds& units, const Line& line) {
  const Fields f = run.fields(line);
  if (f.keyword() != "PREAMP") return stage_keywords().refuse_stray(f);
  Filamp a = read_filamp(run, f);
  if (run.replacing()) return replace_filamp(run, units, f, line, a);
  insert_filamp(run, units, a, line);
}

}  // namespace

int main(int argc, char** argv) {
  const respdb::Program program{.name = "condload",
                                .table_file = "filamp.tbl",
                                .summary = "loads filter-amplifiers with their channels and responses",
                                .record_keywords = {"PREAMP"}};
  respdb::UnitIds units;
  return respdb::run_loader(argc, argv, program,
                            [&units](Run& run, const Line& line) { load_line(run, units, line); });
}
