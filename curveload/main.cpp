// curveload: named polynomial responses from poly.tbl.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "polynomial.h"
#include "run.h"
#include "text.h"

namespace {

namespace db = respdb::db;

// Stores each POLY line as a Response_PN row with its coefficients in Response_PN_Data. load_line
// parses the line and inserts it directly, unless the run is replacing: then replace_poly compares
// it with what is stored under the name and inserts, leaves or updates it. Whenever something is
// written, the header row comes before the coefficients.
struct Polynomial {
  std::string pname;
  std::string ptype;
  float lower = 0;
  float upper = 0;
  float maxerror = 0;
  std::int32_t nb_coeff = 0;
  std::vector<float> coefficients;
};

Polynomial read_poly(const respdb::Fields& f) {
  Polynomial p;
  p.pname = f.text(1, "pname", 80);
  p.ptype = f.text(2, "ptype", 31);
  p.lower = f.real(3, "lower");
  p.upper = f.real(4, "upper");
  p.maxerror = f.real(5, "maxerror");
  p.nb_coeff = f.integer(6, "nb_coeff");
  // The coefficients start right after the count, which has to be read first.
  p.coefficients = respdb::read_coefficients(f, 7, p.nb_coeff);
  return p;
}

void echo_poly(respdb::Run& run, const Polynomial& p) {
  run.echo(respdb::text_of("\n POLY : %s\t%s\t%f\t%f\t%f\t%d", p.pname.c_str(), p.ptype.c_str(),
                           static_cast<double>(p.lower), static_cast<double>(p.upper),
                           static_cast<double>(p.maxerror), p.nb_coeff));
}

void insert_poly(respdb::Run& run, Polynomial& p) {
  run.modify(
      "insert into Response_PN(pn_id,name,poly_type,lower_bound,upper_bound,max_error,nb_coeff,lddate) "
      "values (pnseq.nextval ,:b0,:b1,:b2,:b3,:b4,:b5,sysdate )",
      {db::bind(p.pname), db::bind(p.ptype), db::bind(p.lower), db::bind(p.upper), db::bind(p.maxerror),
       db::bind(p.nb_coeff)});
  echo_poly(run, p);
  // No id is passed here: pnseq.nextval drew it inside the insert, and this program never reads it
  // back.
  respdb::store_coefficients(run, p.coefficients);
}

// The polynomial stored under the name, or nullopt.
std::optional<Polynomial> stored_poly(respdb::Run& run, std::string pname, std::int32_t& pn_id) {
  Polynomial stored;
  // The query does not return the name, so it is filled in here for same() to compare.
  stored.pname = pname;
  // :b0 to :b5 receive the columns and :b6 supplies the name. pn_id goes back to the caller, whose
  // update and delete find the row by it.
  if (run.select("select pn_id ,poly_type ,lower_bound ,upper_bound ,max_error ,nb_coeff into :b0,:b1,:b2,:b3,:b4,:b5"
                 "  from Response_PN where name=:b6",
                 {db::bind(pn_id), db::bind(stored.ptype), db::bind(stored.lower), db::bind(stored.upper),
                  db::bind(stored.maxerror), db::bind(stored.nb_coeff), db::bind(pname)}) != db::Code::ok)
    return std::nullopt;
  float pn_value = 0;
  // The order matters because same() compares the lists place by place. Each row arrives in
  // pn_value, which is copied into the list before the next one overwrites it.
  run.each_row("select pn_value  from Response_PN_Data where pn_id=:b0 order by pn_nb", {db::bind(pn_id)},
               {db::bind(pn_value)}, [&] { stored.coefficients.push_back(pn_value); });
  return stored;
}

// Floats are compared exactly, with no tolerance, so the smallest difference in a bound leads to a
// replacement. Coefficients must agree in number and order: 1, 2 and 2, 1 differ.
bool same(const Polynomial& a, const Polynomial& b) {
  return a.pname == b.pname && a.ptype == b.ptype && a.lower == b.lower && a.upper == b.upper &&
         a.maxerror == b.maxerror && a.nb_coeff == b.nb_coeff && a.coefficients == b.coefficients;
}

// A polynomial is used by name and has no parts of its own that a station
// epoch could lose, so a stored one is always replaced, in place.
void replace_poly(respdb::Run& run, Polynomial& p) {
  // Taken before the look-up: otherwise two runs could both find the name absent and both insert
  // it.
  run.hold_lock("Response_PN " + p.pname);
  std::int32_t pn_id = 0;
  const std::optional<Polynomial> stored = stored_poly(run, p.pname, pn_id);
  if (!stored) {
    insert_poly(run, p);
    return run.record_status(respdb::Run::RecordStatus::new_record);
  }
  // Nothing is written for an equal polynomial, so its lddate stays, but the echo still shows it
  // in full.
  if (same(*stored, p)) {
    echo_poly(run, p);
    respdb::echo_coefficients(run, p.coefficients);
    return run.record_status(respdb::Run::RecordStatus::unchanged);
  }
  run.modify(
      "update Response_PN  set poly_type=:b0,lower_bound=:b1,upper_bound=:b2,max_error=:b3,nb_coeff=:b4,"
      "lddate=sysdate  where pn_id=:b5",
      {db::bind(p.ptype), db::bind(p.lower), db::bind(p.upper), db::bind(p.maxerror), db::bind(p.nb_coeff),
       db::bind(pn_id)});
  // All old coefficients go first. If five were replaced by three without this, two old ones would
  // remain.
  run.modify("delete from Response_PN_Data  where pn_id=:b0", {db::bind(pn_id)});
  echo_poly(run, p);
  // The id is passed explicitly because this path draws none from pnseq.
  respdb::store_coefficients(run, p.coefficients, pn_id);
  run.record_status(respdb::Run::RecordStatus::replaced);
}

void load_line(respdb::Run& run, const respdb::Line& line) {
  const respdb::Fields fields = run.fields(line);
  if (fields.keyword() != "POLY") return;
  Polynomial p = read_poly(fields);
  if (run.replacing()) return replace_poly(run, p);
  insert_poly(run, p);
}

}  // namespace

int main(int argc, char** argv) {
  const respdb::Program program{.name = "curveload",
                                .table_file = "poly.tbl",
                                .summary = "loads named polynomial responses",
                                .record_keywords = {"POLY"}};
  return respdb::run_loader(argc, argv, program, load_line);
}
