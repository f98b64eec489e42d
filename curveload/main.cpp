// curveload: named polynomial responses from poly.tbl.

#include <cstdint>
#include <string>
#include <vector>

#include "polynomial.h"
#include "run.h"
#include "text.h"

namespace {

namespace db = respdb::db;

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
  p.coefficients = respdb::read_coefficients(f, 7, p.nb_coeff);
  return p;
}

void load_line(respdb::Run& run, const respdb::Line& line) {
  const respdb::Fields fields = run.fields(line);
  if (fields.keyword() != "POLY") return;
  Polynomial p = read_poly(fields);
  run.modify(
      "insert into Response_PN(pn_id,name,poly_type,lower_bound,upper_bound,max_error,nb_coeff,lddate) "
      "values (pnseq.nextval ,:b0,:b1,:b2,:b3,:b4,:b5,sysdate )",
      {db::bind(p.pname), db::bind(p.ptype), db::bind(p.lower), db::bind(p.upper), db::bind(p.maxerror),
       db::bind(p.nb_coeff)});
  run.echo(respdb::text_of("\n POLY : %s\t%s\t%f\t%f\t%f\t%d", p.pname.c_str(), p.ptype.c_str(),
                           static_cast<double>(p.lower), static_cast<double>(p.upper),
                           static_cast<double>(p.maxerror), p.nb_coeff));
  respdb::store_coefficients(run, p.coefficients);
}

}  // namespace

int main(int argc, char** argv) {
  const respdb::Program program{"curveload", "poly.tbl", "loads named polynomial responses", {"POLY"}};
  return respdb::run_loader(argc, argv, program, load_line);
}
