#include "stages.h"

#include <string>

#include "polynomial.h"
#include "text.h"

namespace respdb {
namespace {

// HP and LP stages differ only in their statements and echo.
struct FilterStage {
  std::string_view response;
  std::string_view detail;
  const char* echo;
};

const FilterStage high_pass{
    "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
    "(respseq.currval ,:b0,'H',hpseq.nextval ,:b1,:b2,'A',sysdate )",
    "insert into Response_HP(hp_id,filter_type,nb_pole,corner_freq,damping_value,lddate) values "
    "(hpseq.currval ,:b0,:b1,:b2,:b3,sysdate )",
    "\n\t\t HP : %s\t%d\t%f\t%f"};

const FilterStage low_pass{
    "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
    "(respseq.currval ,:b0,'L',lpseq.nextval ,:b1,:b2,'A',sysdate )",
    "insert into Response_LP(lp_id,filter_type,nb_pole,corner_freq,damping_value,lddate) values "
    "(lpseq.currval ,:b0,:b1,:b2,:b3,sysdate )",
    "\n\t\t LP : %s\t%d\t%f\t%f"};

void load_filter_stage(Run& run, StageContext& stage, const Fields& f, const FilterStage& kind) {
  ++stage.respnb;
  std::string ftype = f.text(1, "ftype", 31);
  std::int32_t nb_pole = f.integer(2, "nb_pole");
  float corner = f.real(3, "corner");
  float damping = f.real(4, "damping");
  run.modify(kind.response, {db::bind(stage.respnb), db::bind(stage.unitin), db::bind(stage.unitout)});
  run.modify(kind.detail, {db::bind(ftype), db::bind(nb_pole), db::bind(corner), db::bind(damping)});
  run.echo(text_of(kind.echo, ftype.c_str(), nb_pole, static_cast<double>(corner), static_cast<double>(damping)));
}

// All poles and zeros of an owning record belong to one pole-zero stage,
// opened by the first of them.
void open_pole_zero_stage(Run& run, StageContext& stage) {
  if (stage.Flag_PZ != 0) return;
  ++stage.respnb;
  run.modify(
      "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
      "(respseq.currval ,:b0,'Z',pzseq.nextval ,:b1,:b2,'A',sysdate )",
      {db::bind(stage.respnb), db::bind(stage.unitin), db::bind(stage.unitout)});
}

// A pole (CP) or a zero (CZ) of the pole-zero stage.
struct PoleZero {
  std::string_view detail;
  const char* echo;
};

const PoleZero pole{
    "insert into Response_PZ(pz_id,pz_nb,type,r_value,r_error,i_value,i_error,lddate) values "
    "(pzseq.currval ,:b0,'P',:b1,null ,:b2,null ,sysdate )",
    "\n\t\t CP : %f\t%f"};

const PoleZero zero{
    "insert into Response_PZ(pz_id,pz_nb,type,r_value,r_error,i_value,i_error,lddate) values "
    "(pzseq.currval ,:b0,'Z',:b1,null ,:b2,null ,sysdate )",
    "\n\t\t CZ : %f\t%f"};

void load_pole_zero(Run& run, StageContext& stage, const Fields& f, const PoleZero& kind) {
  float r_value = f.real(1, "r_value");
  float i_value = f.real(2, "i_value");
  open_pole_zero_stage(run, stage);
  // Counted after the stage is opened, since opening tests for zero. Poles and zeros share one
  // numbering: CP, CZ, CP get pz_nb 1, 2 and 3.
  ++stage.Flag_PZ;
  run.modify(kind.detail, {db::bind(stage.Flag_PZ), db::bind(r_value), db::bind(i_value)});
  run.echo(text_of(kind.echo, static_cast<double>(r_value), static_cast<double>(i_value)));
}

void load_polynomial_on_line(Run& run, StageContext& stage, const Fields& f) {
  ++stage.respnb;
  std::string ptype = f.text(1, "ptype", 31);
  float lower = f.real(2, "lower");
  float upper = f.real(3, "upper");
  float maxerror = f.real(4, "maxerror");
  std::int32_t nb_coeff = f.integer(5, "nb_coeff");
  const std::vector<float> coefficients = read_coefficients(f, 6, nb_coeff);
  run.modify(
      "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
      "(respseq.currval ,:b0,'P',pnseq.nextval ,:b1,:b2,'A',sysdate )",
      {db::bind(stage.respnb), db::bind(stage.unitin), db::bind(stage.unitout)});
  run.modify(
      "insert into Response_PN(pn_id,poly_type,lower_bound,upper_bound,max_error,nb_coeff,lddate) values "
      "(pnseq.currval ,:b0,:b1,:b2,:b3,:b4,sysdate )",
      {db::bind(ptype), db::bind(lower), db::bind(upper), db::bind(maxerror), db::bind(nb_coeff)});
  run.echo(text_of("\n\t\t PN : %s\t%f\t%f\t%f\t%d", ptype.c_str(), static_cast<double>(lower),
                   static_cast<double>(upper), static_cast<double>(maxerror), nb_coeff));
  store_coefficients(run, coefficients);
}

// The stage refers to a polynomial that curveload stored; a name that is not
// stored ends the run and undoes it.
void load_polynomial_by_name(Run& run, StageContext& stage, const Fields& f) {
  ++stage.respnb;
  std::string pname = f.text(1, "pname", 80);
  run.echo(text_of("\n\t\t Polynomial: %s", pname.c_str()));
  std::int32_t pnid = -1;
  run.select("select pn_id into :b0  from Response_PN where name=:b1", {db::bind(pnid), db::bind(pname)});
  if (pnid == -1) run.abort(text_of("\nError: Polynomial [%s] not found.", pname.c_str()), Channel::log, 1);
  run.modify(
      "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
      "(respseq.currval ,:b0,'P',:b1,:b2,:b3,'P',sysdate )",
      {db::bind(stage.respnb), db::bind(pnid), db::bind(stage.unitin), db::bind(stage.unitout)});
}

}  // namespace

bool is_stage_keyword(std::string_view word) {
  return word == "HP" || word == "LP" || word == "CP" || word == "CZ" || word == "PN";
}

void load_stage(Run& run, StageContext& stage, const Fields& fields, PolynomialStage pn) {
  const std::string keyword = fields.keyword();
  if (keyword == "HP")
    load_filter_stage(run, stage, fields, high_pass);
  else if (keyword == "LP")
    load_filter_stage(run, stage, fields, low_pass);
  else if (keyword == "CP")
    load_pole_zero(run, stage, fields, pole);
  else if (keyword == "CZ")
    load_pole_zero(run, stage, fields, zero);
  else if (keyword == "PN" && pn == PolynomialStage::defined_on_line)
    load_polynomial_on_line(run, stage, fields);
  else if (keyword == "PN")
    load_polynomial_by_name(run, stage, fields);
}

void load_stages(Run& run, StageContext& stage, std::int32_t nb_line, const Line& owner,
                 const StageRules& rules) {
  for (std::int32_t j = 1; j <= nb_line; ++j) {
    const Fields fields = run.fields(run.table().expect("stage line", nb_line, owner));
    if (rules.extra && rules.extra(run, stage, fields)) continue;
    load_stage(run, stage, fields, rules.pn);
  }
}

void refuse_stray_stage_line(const Fields& fields) {
  if (!is_stage_keyword(fields.keyword())) return;
  fields.fail("record keyword", "stage line \"" + fields.keyword() +
                                    "\" outside the stage lines that a count announces (a count before it is short)");
}

}  // namespace respdb
