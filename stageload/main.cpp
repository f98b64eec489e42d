// stageload: filter sequences (chains of digital filters with their FIR,
// analog and polynomial stages, and an overall gain) from filter.tbl.

#include <cstdint>
#include <string>

#include "fir.h"
#include "run.h"
#include "stages.h"
#include "text.h"
#include "units.h"

namespace {

namespace db = respdb::db;

using respdb::Fields;
using respdb::Line;
using respdb::Run;
using respdb::StageContext;
using respdb::text_of;

// One filter of a sequence: its filter line, its INPUT and DELAY lines and
// the stages of its own response sequence, which its DELAY line opens.
struct Filter {
  std::int32_t i = 0;  // number within its sequence
  float gain = 0;
  float freq = 0;
  std::int32_t nb_line = 0;
  float insamp = 0;
  float outsamp = 0;
  std::int32_t offset = 0;
  float delay = 0;
  float correction = 0;
  int input_line = 0;  // line numbers of its INPUT and DELAY lines; 0 until read
  int delay_line = 0;
  StageContext stage;
};

// The handlers of the filter's own lines work on the filter being read, so
// the file's reader stays where it was made.
class FilterFile {
 public:
  FilterFile();
  FilterFile(const FilterFile&) = delete;
  FilterFile& operator=(const FilterFile&) = delete;
  void load_line(Run& run, const Line& line);

 private:
  void load_sequence(Run& run, const Fields& f, const Line& line);
  void load_filter(Run& run, std::int32_t i, const Line& line, const Fields& f);
  void load_gain(Run& run, const Fields& f);
  void read_input(Run& run, const Fields& f);
  void read_delay(Run& run, const Fields& f);

  respdb::StageKeywords keywords_;
  Filter filter_;           // the filter being read
  std::int32_t idtmp_ = 0;  // the latest filter sequence, as GAIN last found it
  respdb::UnitIds units_;
};

FilterFile::FilterFile() {
  keywords_.add("INPUT", [this](Run& run, StageContext&, const Fields& f) { read_input(run, f); }, false);
  keywords_.add("DELAY", [this](Run& run, StageContext&, const Fields& f) { read_delay(run, f); }, false);
  keywords_.add("FIR", stageload::load_fir_stage, true);
}

void FilterFile::load_line(Run& run, const Line& line) {
  const Fields f = run.fields(line);
  if (f.keyword() == "FIRFS") return load_sequence(run, f, line);
  if (f.keyword() == "GAIN") return load_gain(run, f);
  keywords_.refuse_stray(f);
}

void FilterFile::load_sequence(Run& run, const Fields& f, const Line& line) {
  std::string sfid = f.text(1, "sfid", 31);
  std::int32_t nb_stage = f.integer(2, "nb_stage");
  run.echo(text_of("\n Filter chain : %s\t%d", sfid.c_str(), nb_stage));
  run.modify(
      "insert into Filter_Sequence(seqfil_id,name,nb_filter,gain,frequency,lddate) values "
      "(seqfilseq.nextval ,:b0,:b1,null ,null ,sysdate )",
      {db::bind(sfid), db::bind(nb_stage)});
  respdb::read_announced(run.table(), "filter line", nb_stage, line,
                         [&](std::int32_t i, const Line& filter_line, const Fields& filter) {
                           load_filter(run, i, filter_line, filter);
                         });
}

// The filter line's first word is not examined; its fourth and fifth words are
// not used, but hold the stage count in its place.
void FilterFile::load_filter(Run& run, std::int32_t i, const Line& line, const Fields& f) {
  filter_ = Filter{};
  filter_.i = i;
  filter_.gain = f.real(1, "gain");
  filter_.freq = f.real(2, "freq");
  filter_.nb_line = f.integer(5, "nb_line");
  run.echo(text_of("\n\t Filter : %f\t%f\t%d", static_cast<double>(filter_.gain), static_cast<double>(filter_.freq),
                   filter_.nb_line));
  StageContext& stage = filter_.stage;
  stage.unitout = units_.get(run, respdb::FixedUnit::COUNTS);
  stage.unitin = stage.unitout;
  stage.awaiting = "DELAY";
  keywords_.load(run, stage, filter_.nb_line, line);
  if (filter_.delay_line != 0) return;
  if (filter_.nb_line <= 0)
    f.fail("nb_line", text_of("a filter with a stage count of %d has no DELAY line, so it would not be stored",
                              filter_.nb_line));
  f.fail("nb_line", text_of("the %d lines that the filter line announces hold no DELAY line, so the filter would "
                            "not be stored",
                            filter_.nb_line));
}

// The rates and offset wait for the DELAY line, which stores them with the filter.
void FilterFile::read_input(Run& run, const Fields& f) {
  if (filter_.delay_line != 0)
    f.fail("keyword", text_of("INPUT line after the DELAY line of its filter (line %d)", filter_.delay_line));
  if (filter_.input_line != 0)
    f.fail("keyword", text_of("a second INPUT line in one filter (the first is line %d)", filter_.input_line));
  filter_.insamp = f.real(1, "insamp");
  f.word(2, "input rate unit");
  filter_.outsamp = f.real(3, "outsamp");
  filter_.offset = f.integer(4, "offset");
  // The output rate divides the input rate into the filter's decimation. (A
  // line short of a word reads its offset there: that is told first.)
  if (!(filter_.outsamp > 0))
    f.fail("outsamp", respdb::quoted(f.word(3, "outsamp")) + " is not a sample rate (it must be above 0)");
  filter_.input_line = f.line();
  run.echo(text_of("\n\t\t Input : %f\t%f\t%d", static_cast<double>(filter_.insamp),
                   static_cast<double>(filter_.outsamp), filter_.offset));
}

// The DELAY line stores the filter in the latest sequence and opens the
// filter's own response sequence, which its stage lines then fill.
void FilterFile::read_delay(Run& run, const Fields& f) {
  if (filter_.delay_line != 0)
    f.fail("keyword", text_of("a second DELAY line in one filter (the first is line %d)", filter_.delay_line));
  if (filter_.input_line == 0) f.fail("keyword", "DELAY line without an INPUT line before it in its filter");
  filter_.delay = f.real(1, "delay");
  filter_.correction = f.real(2, "correction");
  filter_.delay_line = f.line();
  run.echo(text_of("\n\t\t Delay : %f\t%f", static_cast<double>(filter_.delay),
                   static_cast<double>(filter_.correction)));
  run.modify(
      "insert into Filter_Sequence_Data(seqfil_id,filter_nb,filter_id) values "
      "(seqfilseq.currval ,:b0,filterseq.nextval )",
      {db::bind(filter_.i)});
  run.modify(
      "insert into Filter(filter_id,gain,frequency,in_sp_rate,out_sp_rate,offset,delay,correction,seqresp_id,"
      "lddate) values (filterseq.currval ,:b0,:b1,:b2,:b3,:b4,:b5,:b6,respseq.nextval ,sysdate )",
      {db::bind(filter_.gain), db::bind(filter_.freq), db::bind(filter_.insamp), db::bind(filter_.outsamp),
       db::bind(filter_.offset), db::bind(filter_.delay), db::bind(filter_.correction)});
  filter_.stage.awaiting = {};
}

// GAIN applies to the sequence inserted last in the run; before any, the
// query of that sequence fails and the update finds no row.
void FilterFile::load_gain(Run& run, const Fields& f) {
  float sgain = f.real(1, "sgain");
  float sfreq = f.real(2, "sfreq");
  run.echo(text_of("\n\t Gain : %f\t%f", static_cast<double>(sgain), static_cast<double>(sfreq)));
  run.select("select seqfilseq.currval  into :b0  from DUAL ", {db::bind(idtmp_)});
  run.modify("update Filter_Sequence  set gain=:b0,frequency=:b1 where seqfil_id=:b2",
             {db::bind(sgain), db::bind(sfreq), db::bind(idtmp_)});
}

}  // namespace

int main(int argc, char** argv) {
  // A filter's lines are counted: a FIRFS or GAIN line among them means that a
  // count is too large, and reading on would lose a sequence or a gain.
  const respdb::Program program{"stageload", "filter.tbl",
                                "loads filter sequences with their filters, FIR filters and stages",
                                {"FIRFS", "GAIN"}};
  FilterFile file;
  return respdb::run_loader(argc, argv, program, [&file](Run& run, const Line& line) { file.load_line(run, line); });
}
