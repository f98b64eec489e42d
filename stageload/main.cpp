// stageload: filter sequences (chains of digital filters with their FIR,
// analog and polynomial stages, and an overall gain) from filter.tbl.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// The fields of a filter sequence's own row that a record sets: its FIRFS
// line's count and the GAIN lines after it.
struct SequenceHeader {
  std::int32_t nb_filter = 0;
  std::int32_t has_gain = 0;  // whether a GAIN line set the gain; without one it is null
  float gain = 0;
  float frequency = 0;
  bool operator==(const SequenceHeader&) const = default;
};

// --replace: the filter sequence being read. Its filters are written as their
// lines are read, beside those of the stored sequence of its name, and the
// record is settled once its GAIN lines are read too (at the next FIRFS line
// or the end of the file): one of the two sets of filters is then removed.
struct Replacement {
  std::int32_t seqfil_id = 0;
  SequenceHeader file;
  std::optional<SequenceHeader> stored;      // nullopt: a new sequence
  std::vector<std::int32_t> stored_filters;  // filter_id of each filter stored before the record
};

// A filter of a sequence as it is stored, for comparing two versions.
struct StoredFilter {
  std::int32_t filter_id = 0;
  std::int32_t seqresp_id = 0;
  std::int32_t filter_nb = 0;
  float gain = 0, frequency = 0, in_sp_rate = 0, out_sp_rate = 0;
  std::int32_t offset = 0;
  float delay = 0, correction = 0;

  // Its own fields; its stages are compared apart (respdb::same_stages).
  bool same_fields(const StoredFilter& o) const {
    return filter_nb == o.filter_nb && gain == o.gain && frequency == o.frequency && in_sp_rate == o.in_sp_rate &&
           out_sp_rate == o.out_sp_rate && offset == o.offset && delay == o.delay && correction == o.correction;
  }
};

// The handlers of the filter's own lines work on the filter being read, so
// the file's reader stays where it was made.
class FilterFile {
 public:
  FilterFile();
  FilterFile(const FilterFile&) = delete;
  FilterFile& operator=(const FilterFile&) = delete;
  void load_line(Run& run, const Line& line);
  // --replace: the record of the sequence read last, once nothing more can add to it.
  void settle(Run& run);

 private:
  void load_sequence(Run& run, const Fields& f, const Line& line);
  void begin_replacement(Run& run, std::string& sfid, std::int32_t& nb_stage);
  void load_filter(Run& run, std::int32_t i, const Line& line, const Fields& f);
  void load_gain(Run& run, const Fields& f);
  void read_input(Run& run, const Fields& f);
  void read_delay(Run& run, const Fields& f);

  respdb::StageKeywords keywords_;
  stageload::FirFilters firs_;
  Filter filter_;           // the filter being read
  std::int32_t idtmp_ = 0;  // the latest filter sequence, as GAIN last found it
  respdb::UnitIds units_;
  std::optional<Replacement> replacement_;
};

FilterFile::FilterFile() {
  keywords_.add("INPUT", [this](Run& run, StageContext&, const Fields& f) { read_input(run, f); }, false);
  keywords_.add("DELAY", [this](Run& run, StageContext&, const Fields& f) { read_delay(run, f); }, false);
  keywords_.add("FIR", [this](Run& run, StageContext& stage, const Fields& f) { firs_.load(run, stage, f); }, true);
}

void insert_sequence(Run& run, std::string& sfid, std::int32_t& nb_stage) {
  run.modify(
      "insert into Filter_Sequence(seqfil_id,name,nb_filter,gain,frequency,lddate) values "
      "(seqfilseq.nextval ,:b0,:b1,null ,null ,sysdate )",
      {db::bind(sfid), db::bind(nb_stage)});
}

void set_gain(Run& run, float& sgain, float& sfreq, std::int32_t& seqfil_id) {
  run.modify("update Filter_Sequence  set gain=:b0,frequency=:b1 where seqfil_id=:b2",
             {db::bind(sgain), db::bind(sfreq), db::bind(seqfil_id)});
}

void FilterFile::load_line(Run& run, const Line& line) {
  const Fields f = run.fields(line);
  if (f.keyword() == "FIRFS") return load_sequence(run, f, line);
  if (f.keyword() == "GAIN") return load_gain(run, f);
  keywords_.refuse_stray(f);
}

void FilterFile::load_sequence(Run& run, const Fields& f, const Line& line) {
  settle(run);
  std::string sfid = f.text(1, "sfid", 31);
  std::int32_t nb_stage = f.integer(2, "nb_stage");
  run.echo(text_of("\n Filter chain : %s\t%d", sfid.c_str(), nb_stage));
  if (run.replacing())
    begin_replacement(run, sfid, nb_stage);
  else
    insert_sequence(run, sfid, nb_stage);
  respdb::read_announced(run.table(), "filter line", nb_stage, line,
                         [&](std::int32_t i, const Line& filter_line, const Fields& filter) {
                           load_filter(run, i, filter_line, filter);
                         });
}

// Every replacing run takes the same lock, held to its end: a FIR filter it
// compares may be named by any sequence, and one lock for all cannot be taken
// by two runs in opposite orders.
void FilterFile::begin_replacement(Run& run, std::string& sfid, std::int32_t& nb_stage) {
  run.hold_lock("Filter_Sequence");
  Replacement r{0, SequenceHeader{nb_stage}, std::nullopt, {}};
  SequenceHeader stored;
  if (run.select("select seqfil_id ,nb_filter ,(case when gain is null then 0 else 1 end) ,gain ,frequency into "
                 ":b0,:b1,:b2,:b3,:b4  from Filter_Sequence where name=:b5",
                 {db::bind(r.seqfil_id), db::bind(stored.nb_filter), db::bind(stored.has_gain), db::bind(stored.gain),
                  db::bind(stored.frequency), db::bind(sfid)}) == db::Code::ok) {
    r.stored = stored;
    std::int32_t filter_id = 0;
    run.each_row("select filter_id  from Filter_Sequence_Data where seqfil_id=:b0", {db::bind(r.seqfil_id)},
                 {db::bind(filter_id)}, [&] { r.stored_filters.push_back(filter_id); });
  } else {
    insert_sequence(run, sfid, nb_stage);
    run.select("select seqfilseq.currval  into :b0  from DUAL ", {db::bind(r.seqfil_id)});
  }
  replacement_ = std::move(r);
}

// Both versions' filters, in their order in the sequence.
std::vector<StoredFilter> stored_filters(Run& run, std::int32_t& seqfil_id) {
  std::vector<StoredFilter> filters;
  StoredFilter f;
  run.each_row(
      "select d.filter_id ,f.seqresp_id ,d.filter_nb ,f.gain ,f.frequency ,f.in_sp_rate ,f.out_sp_rate ,offset ,"
      "f.delay ,f.correction  from Filter_Sequence_Data d ,Filter f where (d.seqfil_id=:b0 and "
      "f.filter_id=d.filter_id) order by d.filter_nb,d.filter_id",
      {db::bind(seqfil_id)},
      {db::bind(f.filter_id), db::bind(f.seqresp_id), db::bind(f.filter_nb), db::bind(f.gain), db::bind(f.frequency),
       db::bind(f.in_sp_rate), db::bind(f.out_sp_rate), db::bind(f.offset), db::bind(f.delay),
       db::bind(f.correction)},
      [&] { filters.push_back(f); });
  return filters;
}

bool same_filters(Run& run, const std::vector<StoredFilter>& a, const std::vector<StoredFilter>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&run](const StoredFilter& x, const StoredFilter& y) {
    return x.same_fields(y) && respdb::same_stages(run, x.seqresp_id, y.seqresp_id);
  });
}

void delete_filters(Run& run, std::vector<StoredFilter>& filters) {
  for (StoredFilter& filter : filters) {
    respdb::delete_stages(run, filter.seqresp_id);
    run.modify("delete from Filter  where filter_id=:b0", {db::bind(filter.filter_id)});
    run.modify("delete from Filter_Sequence_Data  where filter_id=:b0", {db::bind(filter.filter_id)});
  }
}

// A sequence the same as the stored one is left as it was stored (the filters
// just written go again); another replaces it under its identifier, which the
// station channels that use it keep.
void FilterFile::settle(Run& run) {
  if (!replacement_) return;
  Replacement& r = *replacement_;
  SequenceHeader& file = r.file;
  Run::RecordStatus status = Run::RecordStatus::new_record;
  if (r.stored) {
    std::vector<StoredFilter> before, after;
    for (StoredFilter& filter : stored_filters(run, r.seqfil_id)) {
      const bool was_stored = std::find(r.stored_filters.begin(), r.stored_filters.end(), filter.filter_id) !=
                              r.stored_filters.end();
      (was_stored ? before : after).push_back(std::move(filter));
    }
    if (*r.stored == file && same_filters(run, before, after)) {
      delete_filters(run, after);
      status = Run::RecordStatus::unchanged;
    } else {
      delete_filters(run, before);
      run.modify("update Filter_Sequence  set nb_filter=:b0,gain=null ,frequency=null ,lddate=sysdate  where "
                 "seqfil_id=:b1",
                 {db::bind(file.nb_filter), db::bind(r.seqfil_id)});
      status = Run::RecordStatus::replaced;
    }
  }
  if (status != Run::RecordStatus::unchanged && file.has_gain) set_gain(run, file.gain, file.frequency, r.seqfil_id);
  run.record_status(status);
  replacement_.reset();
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
  // A sequence being replaced is not the one seqfilseq.currval names.
  if (replacement_)
    run.modify(
        "insert into Filter_Sequence_Data(seqfil_id,filter_nb,filter_id) values (:b0,:b1,filterseq.nextval )",
        {db::bind(replacement_->seqfil_id), db::bind(filter_.i)});
  else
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
// query of that sequence fails and the update finds no row. With --replace it
// belongs to the record of the sequence read last, which it completes.
void FilterFile::load_gain(Run& run, const Fields& f) {
  float sgain = f.real(1, "sgain");
  float sfreq = f.real(2, "sfreq");
  run.echo(text_of("\n\t Gain : %f\t%f", static_cast<double>(sgain), static_cast<double>(sfreq)));
  if (replacement_) {
    replacement_->file.has_gain = 1;
    replacement_->file.gain = sgain;
    replacement_->file.frequency = sfreq;
    return;
  }
  run.select("select seqfilseq.currval  into :b0  from DUAL ", {db::bind(idtmp_)});
  set_gain(run, sgain, sfreq, idtmp_);
}

}  // namespace

int main(int argc, char** argv) {
  // A filter's lines are counted: a FIRFS or GAIN line among them means that a
  // count is too large, and reading on would lose a sequence or a gain.
  const respdb::Program program{.name = "stageload",
                                .table_file = "filter.tbl",
                                .summary = "loads filter sequences with their filters, FIR filters and stages",
                                .record_keywords = {"FIRFS", "GAIN"}};
  FilterFile file;
  return respdb::run_loader(
      argc, argv, program, [&file](Run& run, const Line& line) { file.load_line(run, line); },
      [&file](Run& run) { file.settle(run); });
}
