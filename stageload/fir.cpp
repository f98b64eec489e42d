#include "fir.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "text.h"

namespace stageload {

namespace db = respdb::db;
namespace {

using respdb::Fields;
using respdb::Run;
using respdb::StageContext;
using respdb::text_of;

const respdb::ResponseKind stored_fir_response{'F', "", 'D'};
const respdb::ResponseKind new_fir_response{'F', "firseq.nextval", 'D'};

// Where the character after the one that starts at `at` starts: the name is
// UTF-8 text, whose characters take one to four bytes.
std::size_t after_character(const std::string& text, std::size_t at) {
  do ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  return at;
}

// The stem of a FIR filter's coefficient file is its name with the fourth
// character made "_" (ABC.FIR1 → ABC_FIR1, DÉ1.HB2 → DÉ1_HB2); a name of up
// to three characters is its own stem. Characters, not bytes: the stem stays
// UTF-8 text. It names a file in the coefficient directory and nothing else.
std::string file_stem(const Fields& fields, const std::string& firname) {
  std::string stem = firname;
  std::size_t fourth = 0;
  for (int before = 0; before < 3 && fourth < stem.size(); ++before) fourth = after_character(stem, fourth);
  if (fourth < stem.size()) stem.replace(fourth, after_character(stem, fourth) - fourth, "_");
  if (stem.find('/') != std::string::npos)
    fields.fail("FIR name", "\"" + firname + "\" gives the coefficient file stem \"" + stem +
                                "\", which leads out of the coefficient directory");
  return stem;
}

// Only a new FIR filter needs the coefficient directory; a path is never
// formed without one (it would read from the root of the file system).
std::string coefficient_path(Run& run, const Fields& fields, const std::string& stem) {
  const std::string& dir = run.settings().coeff_dir;
  if (dir.empty())
    fields.fail("FIR name", "the coefficient file " + stem +
                                ".b41.src must be read, but no coefficient directory is set: set RESPDB_COEFF_DIR, "
                                "or coeff_dir in respdb.conf");
  return dir + "/" + stem + ".b41.src";
}

bool is_regular_file(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether a word reads as a number (the words after a coefficient are a
// remark, unless one of them is a second coefficient).
bool is_number(std::string_view word) {
  const char* end = word.data() + word.size();
  float value = 0;
  const auto read = std::from_chars(word.data() + (word.starts_with('+') ? 1 : 0), end, value);
  return read.ptr == end && read.ec != std::errc::invalid_argument;
}

// The coefficients are the second words of the lines whose first word is
// exactly "fir_coeff:", numbered from 1 in file order; every other line is
// a comment or a header line of the file. Each is handed to `each` as soon as
// its line is read.
//
// Only a regular file is opened: a FIFO would hold the run (and its write
// lock, or its transaction) until some writer came, and a device would be
// read without end.
void each_coefficient(Run& run, const std::string& firname, const std::string& path,
                      const std::function<void(std::int32_t&, float&)>& each) {
  std::optional<respdb::TableFile> file;
  if (is_regular_file(path)) file.emplace(path);
  if (!file || !file->is_open())
    run.abort(text_of("\n Error [File (%s) could not be opened].\n\n", path.c_str()), respdb::Channel::console,
              respdb::exit_nothing_committed);
  std::int32_t coeff_nb = 0;
  respdb::Line line;
  while (file->next(line)) {
    const Fields fields(*file, line);
    if (fields.keyword() != "fir_coeff:") continue;
    ++coeff_nb;
    float coeff_value = fields.real(1, "coefficient");
    if (fields.has(2) && is_number(fields.word(2, "coefficient")))
      fields.fail("coefficient", "a second number " + respdb::quoted(fields.word(2, "coefficient")) +
                                     " follows the coefficient (a fir_coeff: line holds one)");
    each(coeff_nb, coeff_value);
  }
  // A filter stored without coefficients would be reused by name as it is.
  if (coeff_nb == 0)
    throw respdb::BadInput(path, file->lines_read() + 1, "coefficient",
                           "the file ends without a fir_coeff: line, so the FIR filter " + firname +
                               " would have no coefficients");
}

void echo_coefficient(Run& run, std::int32_t coeff_nb, float coeff_value) {
  run.echo(text_of("\n\t\t %d\t%f", coeff_nb, static_cast<double>(coeff_value)));
}

// The coefficients go under the FIR filter that firseq.currval names.
void store_coefficients(Run& run, const std::string& firname, const std::string& path) {
  each_coefficient(run, firname, path, [&run](std::int32_t& coeff_nb, float& coeff_value) {
    run.modify(
        "insert into Filter_FIR_Data(fir_id,coeff_nb,type,coefficient,error) values "
        "(firseq.currval ,:b0,'N',:b1,null )",
        {db::bind(coeff_nb), db::bind(coeff_value)});
    echo_coefficient(run, coeff_nb, coeff_value);
  });
}

// The stored FIR filter of that name, 0 when there is none.
//
// Another run may be storing the same new filter at this moment. Storing one
// waits for the FIR lock, which such a run holds to its end, and then looks
// again: by then that run's filter is committed and found, or gone with its
// rollback. Without the lock both runs would store it and the one refused
// the name would keep a stage that names no filter.
std::int32_t stored_fir(Run& run, std::string& firname) {
  std::int32_t firid = 0;
  const auto look_up = [&] {
    return run.select("select fir_id into :b0  from Filter_FIR where name=:b1", {db::bind(firid), db::bind(firname)});
  };
  const db::Code first = look_up();
  if (firid != 0) return firid;
  run.hold_lock("Filter_FIR");
  // A look-up that failed is not repeated: its report stands once.
  if (first != db::Code::error) look_up();
  return firid;
}

// --replace: a FIR filter as its first FIR line of the run and its
// coefficient file give it, or as it is stored.
struct FirFilter {
  char symm = 0;
  float firgain = 0;
  std::vector<float> coefficients;
  bool operator==(const FirFilter&) const = default;
};

FirFilter stored_filter(Run& run, std::int32_t& firid) {
  FirFilter stored;
  run.select("select symmetry ,gain into :b0,:b1  from Filter_FIR where fir_id=:b2",
             {db::bind(stored.symm), db::bind(stored.firgain), db::bind(firid)});
  float coefficient = 0;
  run.each_row("select coefficient  from Filter_FIR_Data where fir_id=:b0 order by coeff_nb", {db::bind(firid)},
               {db::bind(coefficient)}, [&] { stored.coefficients.push_back(coefficient); });
  return stored;
}

// The coefficients under the stored FIR filter `firid`, echoed.
void write_coefficients(Run& run, std::int32_t& firid, std::vector<float>& coefficients) {
  std::int32_t coeff_nb = 0;
  for (float& coeff_value : coefficients) {
    ++coeff_nb;
    run.modify(
        "insert into Filter_FIR_Data(fir_id,coeff_nb,type,coefficient,error) values (:b0,:b1,'N',:b2,null )",
        {db::bind(firid), db::bind(coeff_nb), db::bind(coeff_value)});
    echo_coefficient(run, coeff_nb, coeff_value);
  }
}

// A FIR line: FIR name symmetry gain.
struct FirLine {
  std::string firname;
  std::string symmetry;
  float firgain = 0;
  char symm = 0;  // the symmetry's first letter, all that is stored of it
};

FirLine read_fir_line(const Fields& f) {
  FirLine line{f.text(1, "firname", 31), f.text(2, "symmetry", 4), f.real(3, "firgain")};
  line.symm = line.symmetry[0];
  return line;
}

void echo_fir_line(Run& run, const FirLine& line) {
  run.echo(text_of("\n\t\t FIR filter : %s\t%s\t%f", line.firname.c_str(), line.symmetry.c_str(),
                   static_cast<double>(line.firgain)));
}

// The Response row draws the new identifier; the FIR row (and, without
// --replace, its coefficients) take it from firseq.currval.
void insert_new_fir(Run& run, StageContext& stage, FirLine& line) {
  new_fir_response.insert(run, stage);
  run.modify("insert into Filter_FIR(fir_id,name,symmetry,gain,lddate) values (firseq.currval ,:b0,:b1,:b2,sysdate )",
             {db::bind(line.firname), db::bind(line.symm), db::bind(line.firgain)});
}

}  // namespace

// A FIR name already stored, by an earlier run or an earlier line of this
// one, is reused as it stands: the line's symmetry and gain are only echoed
// and its coefficient file is not read.
void load_fir_stage(Run& run, StageContext& stage, const Fields& f) {
  ++stage.respnb;
  FirLine line = read_fir_line(f);
  const std::string stem = file_stem(f, line.firname);

  std::int32_t firid = stored_fir(run, line.firname);
  if (firid != 0) {
    stored_fir_response.insert(run, stage, firid);
  } else {
    insert_new_fir(run, stage, line);
    store_coefficients(run, line.firname, coefficient_path(run, f, stem));
  }
  echo_fir_line(run, line);
}

void FirFilters::load(Run& run, StageContext& stage, const Fields& f) {
  if (!run.replacing()) return load_fir_stage(run, stage, f);
  const auto compared = compared_.find(f.text(1, "firname", 31));
  if (compared == compared_.end()) return replace(run, stage, f);
  ++stage.respnb;
  stored_fir_response.insert(run, stage, compared->second);
  echo_fir_line(run, read_fir_line(f));
}

// The first FIR line of the run that names a filter: the filter is read again
// from its coefficient file and compared with the one stored under its name.
// The sequence being replaced holds the lock of replacing runs, so no other
// run compares or rewrites the filter meanwhile.
void FirFilters::replace(Run& run, StageContext& stage, const Fields& f) {
  ++stage.respnb;
  FirLine line = read_fir_line(f);
  FirFilter filter{line.symm, line.firgain, {}};
  each_coefficient(run, line.firname, coefficient_path(run, f, file_stem(f, line.firname)),
                   [&](std::int32_t&, float& coeff_value) { filter.coefficients.push_back(coeff_value); });

  std::int32_t firid = stored_fir(run, line.firname);
  Run::RecordStatus status = Run::RecordStatus::new_record;
  if (firid == 0) {
    insert_new_fir(run, stage, line);
    run.select("select firseq.currval  into :b0  from DUAL ", {db::bind(firid)});
    write_coefficients(run, firid, filter.coefficients);
  } else {
    stored_fir_response.insert(run, stage, firid);
    if (stored_filter(run, firid) == filter) {
      std::int32_t coeff_nb = 0;
      for (float coeff_value : filter.coefficients) echo_coefficient(run, ++coeff_nb, coeff_value);
      status = Run::RecordStatus::unchanged;
    } else {
      // In place: every stage that refers to the filter, in any sequence,
      // refers to the corrected one.
      run.modify("update Filter_FIR  set symmetry=:b0,gain=:b1,lddate=sysdate  where fir_id=:b2",
                 {db::bind(filter.symm), db::bind(filter.firgain), db::bind(firid)});
      run.modify("delete from Filter_FIR_Data  where fir_id=:b0", {db::bind(firid)});
      write_coefficients(run, firid, filter.coefficients);
      status = Run::RecordStatus::replaced;
    }
  }
  echo_fir_line(run, line);
  run.record_status(status, "\t\t ");
  compared_.emplace(line.firname, firid);
}

}  // namespace stageload
