// condload: filter-amplifiers with their channels and the channels' responses
// from filamp.tbl.

#include <cstdint>
#include <string>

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
  std::int32_t nb_pchan = 0;
};

struct Channel {
  std::int32_t i = 0;
  float gain = 0;
  float freq = 0;
  std::int32_t nb_line = 0;
};

// A channel has a response sequence only when it has stages; they all carry V
// at their input and output.
void load_channel(Run& run, respdb::UnitIds& units, std::int32_t i, const Line& line, const Fields& f) {
  respdb::StageContext stage;
  Channel c{i, f.real(2, "gain"), f.real(3, "freq"), f.integer(4, "nb_line")};
  run.echo(text_of("\n\t Channel : %f\t%f\t%d", static_cast<double>(c.gain), static_cast<double>(c.freq),
                   c.nb_line));
  if (c.nb_line != 0) {
    run.modify(
        "insert into Filamp_PChannel(filamp_id,pchannel_nb,gain,frequency,seqresp_id,lddate) values "
        "(filampseq.currval ,:b0,:b1,:b2,respseq.nextval ,sysdate )",
        {db::bind(c.i), db::bind(c.gain), db::bind(c.freq)});
    stage.unitout = units.get(run, respdb::FixedUnit::V);
    stage.unitin = stage.unitout;
  } else {
    run.modify(
        "insert into Filamp_PChannel(filamp_id,pchannel_nb,gain,frequency,seqresp_id,lddate) values "
        "(filampseq.currval ,:b0,:b1,:b2,null ,sysdate )",
        {db::bind(c.i), db::bind(c.gain), db::bind(c.freq)});
  }
  stage_keywords().load(run, stage, c.nb_line, line);
}

void load_line(Run& run, respdb::UnitIds& units, const Line& line) {
  const Fields f = run.fields(line);
  if (f.keyword() != "PREAMP") return stage_keywords().refuse_stray(f);
  Filamp a;
  a.paid = f.text(1, "paid", 31);
  a.sn = f.text(2, "sn", 31);
  a.nb_pchan = f.integer(5, "nb_pchan");
  a.s_dat = respdb::convert_date(run, f, 3, "on-date");
  a.e_dat = respdb::convert_date(run, f, 4, "off-date");
  run.modify(
      "insert into Filamp(filamp_id,name,serial_nb,ondate,offdate,nb_pchannel,lddate) values "
      "(filampseq.nextval ,:b0,:b1,:b2,:b3,:b4,sysdate )",
      {db::bind(a.paid), db::bind(a.sn), db::bind(a.s_dat), db::bind(a.e_dat), db::bind(a.nb_pchan)});
  run.echo(text_of("\n Filter-Amplifier : %s\t%s\t%s\t%s\t%d", a.paid.c_str(), a.sn.c_str(), a.s_dat.c_str(),
                   a.e_dat.c_str(), a.nb_pchan));
  stage_keywords().read_records(run.table(), "channel line", a.nb_pchan, line,
                                [&](std::int32_t i, const Line& channel_line, const Fields& channel) {
                                  load_channel(run, units, i, channel_line, channel);
                                });
}

}  // namespace

int main(int argc, char** argv) {
  const respdb::Program program{"condload", "filamp.tbl",
                                "loads filter-amplifiers with their channels and responses", {"PREAMP"}};
  respdb::UnitIds units;
  return respdb::run_loader(argc, argv, program,
                            [&units](Run& run, const Line& line) { load_line(run, units, line); });
}
