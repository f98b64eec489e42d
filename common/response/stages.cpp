/*
 * Turns stage lines into Response rows with their detail rows, and reads back, compares and
 * deletes whole sequences. StageKeywords::load picks a handler by keyword; the handler parses the
 * line, numbers the stage through the shared StageContext and writes its rows. For a stage that
 * owns its detail, the Response row must go in first: its insert draws the detail sequence's
 * nextval, which the detail insert then reads as currval. Response rows hang on respseq.currval,
 * so the owner's sequence must already be drawn. same_stages and delete_stages work on stored
 * sequences by id.
 */
#include "stages.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "polynomial.h"
#include "text.h"

namespace respdb {
namespace {

const ResponseKind high_pass_response{'H', "hpseq.nextval", 'A'};
const ResponseKind low_pass_response{'L', "lpseq.nextval", 'A'};
const ResponseKind pole_zero_response{'Z', "pzseq.nextval", 'A'};
const ResponseKind polynomial_response{'P', "pnseq.nextval", 'A'};
// r_type 'P' marks a stage that only refers to its polynomial, where 'A' marks one that owns its
// detail rows. stored_stages and delete_stages rely on this letter to tell the two apart.
const ResponseKind stored_polynomial_response{'P', "", 'P'};

// HP and LP stages differ only in their statements and echo.
struct FilterStage {
  const ResponseKind& response;
  std::string_view detail;
  const char* echo;
};

const FilterStage high_pass{
    high_pass_response,
    "insert into Response_HP(hp_id,filter_type,nb_pole,corner_freq,damping_value,lddate) values "
    "(hpseq.currval ,:b0,:b1,:b2,:b3,sysdate )",
    "\n\t\t HP : %s\t%d\t%f\t%f"};

const FilterStage low_pass{
    low_pass_response,
    "insert into Response_LP(lp_id,filter_type,nb_pole,corner_freq,damping_value,lddate) values "
    "(lpseq.currval ,:b0,:b1,:b2,:b3,sysdate )",
    "\n\t\t LP : %s\t%d\t%f\t%f"};

void load_filter_stage(Run& run, StageContext& stage, const Fields& f, const FilterStage& kind) {
  ++stage.respnb;
  std::string ftype = f.text(1, "ftype", 31);
  std::int32_t nb_pole = f.integer(2, "nb_pole");
  float corner = f.real(3, "corner");
  float damping = f.real(4, "damping");
  kind.response.insert(run, stage);
  run.modify(kind.detail, {db::bind(ftype), db::bind(nb_pole), db::bind(corner), db::bind(damping)});
  run.echo(text_of(kind.echo, ftype.c_str(), nb_pole, static_cast<double>(corner), static_cast<double>(damping)));
}

// All poles and zeros of an owning record belong to one pole-zero stage,
// opened by the first of them.
void open_pole_zero_stage(Run& run, StageContext& stage) {
  // Later poles and zeros join the stage already open, even when another stage came between. With
  // respnb at 2, CP opens stage 3, HP takes 4, and a following CZ still belongs to stage 3,
  // because pzseq.currval has not moved.
  if (stage.Flag_PZ != 0) return;
  ++stage.respnb;
  pole_zero_response.insert(run, stage);
}

// A pole (CP) or a zero (CZ) of the pole-zero stage.
struct PoleZero {
  std::string_view detail;
  const char* echo;
};

// The line carries no error values, so r_error and i_error are stored as null; stored_stages does
// not read them.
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
  // Counted only after the stage is open, since open_pole_zero_stage takes 0 to mean that no stage
  // exists. Poles and zeros share this numbering: CP, CP, CZ get pz_nb 1, 2 and 3.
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
  // The whole list is read before the first insert, so a bad count or a missing value is refused
  // before any row of this stage is written. A count of zero or less is stored as given, with no
  // coefficient rows.
  const std::vector<float> coefficients = read_coefficients(f, 6, nb_coeff);
  polynomial_response.insert(run, stage);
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
void load_polynomial_by_name(Run& run, StageContext& stage, const Fields& f, PolynomialIds& stored) {
  ++stage.respnb;
  std::string pname = f.text(1, "pname", 80);
  // Echoed before the look-up, so the name appears in the output even when the polynomial is not
  // found.
  run.echo(text_of("\n\t\t Polynomial: %s", pname.c_str()));
  std::int32_t pnid = stored.get(run, pname);
  if (pnid == -1) run.abort(text_of("\nError: Polynomial [%s] not found.", pname.c_str()), Channel::log, 1);
  // The stage shares the stored polynomial's id, and no detail row is written for it.
  stored_polynomial_response.insert(run, stage, pnid);
}

std::string quoted(const std::string& word) { return "\"" + word + "\""; }

// A stage as its rows hold it: its Response row, with the identifier of the
// detail row it refers to when that row is shared (a stored polynomial or FIR
// filter) but not when the stage owns it, and what its detail rows hold, in
// their order.
struct StoredStage {
  std::string resp_type, r_type;
  std::int32_t unit_in = 0, unit_out = 0, shared_id = 0;
  std::vector<std::string> words;
  std::vector<std::int32_t> counts;
  std::vector<float> values;
  // Compares member by member and exactly, floats included, without any tolerance. A member added
  // here takes part in the comparison by itself.
  bool operator==(const StoredStage&) const = default;

  // Each detail row adds one word and one count, but a varying number of values: two for a filter,
  // pole or zero, three for a polynomial's bounds and error, one for a coefficient. The order of
  // calls therefore decides equality.
  void add(const std::string& word, std::int32_t count, std::initializer_list<float> more) {
    words.push_back(word);
    counts.push_back(count);
    values.insert(values.end(), more);
  }
};

// The stages of a sequence by resp_nb.
using StoredStages = std::map<std::int32_t, StoredStage>;

// Each query reads its rows into the shared local variables, and the row function copies them into
// the stage before the next row overwrites them.
StoredStages stored_stages(Run& run, std::int32_t& seqresp_id) {
  StoredStages stages;
  std::int32_t resp_nb = 0, resp_id = 0, unit_in = 0, unit_out = 0, count = 0, place = 0;
  std::string resp_type, r_type, word;
  // This query must run first: it assigns a whole StoredStage, which would wipe any detail added
  // earlier under the same resp_nb. It needs no ordering, since the map sorts by resp_nb.
  run.each_row("select resp_nb ,resp_type ,resp_id ,unit_in ,unit_out ,r_type  from Response where seqresp_id=:b0",
               {db::bind(seqresp_id)},
               {db::bind(resp_nb), db::bind(resp_type), db::bind(resp_id), db::bind(unit_in), db::bind(unit_out),
                db::bind(r_type)},
               [&] {
                 // The id of an owned detail row is dropped, because a rewritten record draws new
                 // ones. Two HP stages with equal values under hp_id 12 and 57 compare equal,
                 // while two stages that name stored polynomials 12 and 57 differ.
                 const bool owns_detail = resp_type == "H" || resp_type == "L" || resp_type == "Z" ||
                                          (resp_type == "P" && r_type == "A");
                 stages[resp_nb] = StoredStage{resp_type, r_type, unit_in, unit_out, owns_detail ? 0 : resp_id, {}, {}, {}};
               });
  float a = 0, b = 0, c = 0;
  run.each_row(
      "select r.resp_nb ,h.filter_type ,h.nb_pole ,h.corner_freq ,h.damping_value  from Response r ,Response_HP h "
      "where ((r.seqresp_id=:b0 and r.resp_type='H') and h.hp_id=r.resp_id)",
      {db::bind(seqresp_id)}, {db::bind(resp_nb), db::bind(word), db::bind(count), db::bind(a), db::bind(b)},
      [&] { stages[resp_nb].add(word, count, {a, b}); });
  run.each_row(
      "select r.resp_nb ,l.filter_type ,l.nb_pole ,l.corner_freq ,l.damping_value  from Response r ,Response_LP l "
      "where ((r.seqresp_id=:b0 and r.resp_type='L') and l.lp_id=r.resp_id)",
      {db::bind(seqresp_id)}, {db::bind(resp_nb), db::bind(word), db::bind(count), db::bind(a), db::bind(b)},
      [&] { stages[resp_nb].add(word, count, {a, b}); });
  // Ordered by pz_nb, so that equal stages fill their vectors in the same order. The type letter
  // goes in as the word, which keeps a pole and a zero of the same value apart.
  run.each_row(
      "select r.resp_nb ,z.pz_nb ,z.type ,z.r_value ,z.i_value  from Response r ,Response_PZ z where "
      "((r.seqresp_id=:b0 and r.resp_type='Z') and z.pz_id=r.resp_id) order by r.resp_nb,z.pz_nb",
      {db::bind(seqresp_id)}, {db::bind(resp_nb), db::bind(place), db::bind(word), db::bind(a), db::bind(b)},
      [&] { stages[resp_nb].add(word, place, {a, b}); });
  // Only polynomials the stage owns are read in this query and the next; for a stored one the
  // shared id already decides.
  run.each_row(
      "select r.resp_nb ,p.poly_type ,p.nb_coeff ,p.lower_bound ,p.upper_bound ,p.max_error  from Response r ,"
      "Response_PN p where (((r.seqresp_id=:b0 and r.resp_type='P') and r.r_type='A') and p.pn_id=r.resp_id)",
      {db::bind(seqresp_id)},
      {db::bind(resp_nb), db::bind(word), db::bind(count), db::bind(a), db::bind(b), db::bind(c)},
      [&] { stages[resp_nb].add(word, count, {a, b, c}); });
  // Runs after the Response_PN query, so a stage's bounds come first and its coefficients follow
  // by pn_nb.
  run.each_row(
      "select r.resp_nb ,d.pn_nb ,d.pn_value  from Response r ,Response_PN_Data d where (((r.seqresp_id=:b0 and "
      "r.resp_type='P') and r.r_type='A') and d.pn_id=r.resp_id) order by r.resp_nb,d.pn_nb",
      {db::bind(seqresp_id)}, {db::bind(resp_nb), db::bind(place), db::bind(a)},
      [&] { stages[resp_nb].add("", place, {a}); });
  return stages;
}

}  // namespace

// Builds the insert once, and later calls only bind values. 'H' with "hpseq.nextval" and 'A' gives
// values (respseq.currval ,:b0,'H',hpseq.nextval ,:b1,:b2,'A',sysdate ). An empty resp_id puts :b1
// in the sequence's place and moves the units to :b2 and :b3.
ResponseKind::ResponseKind(char resp_type, std::string_view resp_id, char r_type) {
  const std::string letter = {'\'', resp_type, '\''};
  const std::string r_letter = {'\'', r_type, '\''};
  statement_ =
      "insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type,lddate) values "
      "(respseq.currval ,:b0," + letter + "," +
      (resp_id.empty() ? std::string(":b1,:b2,:b3,") : std::string(resp_id) + " ,:b1,:b2,") + r_letter +
      ",sysdate )";
}

// Fits only a kind built with a sequence, whose statement has three placeholders.
void ResponseKind::insert(Run& run, StageContext& stage) const {
  run.modify(statement_, {db::bind(stage.respnb), db::bind(stage.unitin), db::bind(stage.unitout)});
}

// Fits only a kind built with an empty resp_id, whose statement has four placeholders. The id is
// bound second, as :b1 stands between the stage number and the units.
void ResponseKind::insert(Run& run, StageContext& stage, std::int32_t& resp_id) const {
  run.modify(statement_, {db::bind(stage.respnb), db::bind(resp_id), db::bind(stage.unitin), db::bind(stage.unitout)});
}

// The public constructors both end here and differ only in the PN handler they pass.
StageKeywords::StageKeywords(const StageHandler& polynomial) {
  add("HP", [](Run& run, StageContext& stage, const Fields& f) { load_filter_stage(run, stage, f, high_pass); }, true);
  add("LP", [](Run& run, StageContext& stage, const Fields& f) { load_filter_stage(run, stage, f, low_pass); }, true);
  add("CP", [](Run& run, StageContext& stage, const Fields& f) { load_pole_zero(run, stage, f, pole); }, true);
  add("CZ", [](Run& run, StageContext& stage, const Fields& f) { load_pole_zero(run, stage, f, zero); }, true);
  add("PN", polynomial, true);
}

StageKeywords::StageKeywords() : StageKeywords(load_polynomial_on_line) {}

StageKeywords::StageKeywords(PolynomialIds& stored)
    : StageKeywords([&stored](Run& run, StageContext& stage, const Fields& f) {
        load_polynomial_by_name(run, stage, f, stored);
      }) {}

void StageKeywords::add(std::string keyword, StageHandler handle, bool writes_stage) {
  entries_.push_back({std::move(keyword), std::move(handle), writes_stage});
}

// The first match wins, so adding a keyword that is already in the table does not replace its
// handler. The pointer refers into entries_ and holds only until the next add.
const StageKeywords::Entry* StageKeywords::find(std::string_view keyword) const {
  for (const Entry& entry : entries_)
    if (entry.keyword == keyword) return &entry;
  return nullptr;
}

void StageKeywords::load(Run& run, StageContext& stage, std::int32_t nb_line, const Line& owner) const {
  read_announced(run.table(), "stage line", nb_line, owner, [&](std::int32_t, const Line&, const Fields& fields) {
    const Entry* entry = find(fields.keyword());
    if (!entry) return;
    // The line that opens the sequence must itself be added with writes_stage false, or this check
    // would refuse it while awaiting is still set.
    if (entry->writes_stage && !stage.awaiting.empty())
      fields.fail("keyword", "stage line " + quoted(entry->keyword) + " before the " + std::string(stage.awaiting) +
                                 " line that opens its response sequence");
    entry->handle(run, stage, fields);
  });
}

// If a count says 2 and three stage lines follow, load takes two and the third turns up where a
// record is expected; its keyword is found here and the line is refused.
void StageKeywords::refuse_stray(const Fields& fields) const {
  if (!find(fields.keyword())) return;
  fields.fail("record keyword", "stage line " + quoted(fields.keyword()) +
                                    " outside the stage lines that a count announces (a count before it is short)");
}

void StageKeywords::read_records(TableFile& table, std::string_view what, std::int32_t count,
                                 const Line& announced_by, const AnnouncedLineHandler& each) const {
  // The check comes before the caller's handler, so a stage line is not parsed as a component or
  // channel.
  read_announced(table, what, count, announced_by, [&](std::int32_t place, const Line& line, const Fields& fields) {
    refuse_stray(fields);
    each(place, line, fields);
  });
}

bool same_stages(Run& run, std::int32_t seqresp_id, std::int32_t other_seqresp_id) {
  // 0: an owner without stages, which has no sequence to read.
  if (seqresp_id == 0 || other_seqresp_id == 0) return seqresp_id == other_seqresp_id;
  // The stage numbers are the map's keys and count too: the same filter as stage 2 in one sequence
  // and stage 3 in the other makes them differ.
  return stored_stages(run, seqresp_id) == stored_stages(run, other_seqresp_id);
}

// Detail rows first: each refers back to its stage's Response row.
void delete_stages(Run& run, std::int32_t seqresp_id) {
  if (seqresp_id == 0) return;  // an owner without stages
  run.modify(
      "delete from Response_HP  where hp_id in (select resp_id  from Response where (seqresp_id=:b0 and "
      "resp_type='H'))",
      {db::bind(seqresp_id)});
  run.modify(
      "delete from Response_LP  where lp_id in (select resp_id  from Response where (seqresp_id=:b0 and "
      "resp_type='L'))",
      {db::bind(seqresp_id)});
  run.modify(
      "delete from Response_PZ  where pz_id in (select resp_id  from Response where (seqresp_id=:b0 and "
      "resp_type='Z'))",
      {db::bind(seqresp_id)});
  // Without the r_type condition here and in the next statement, a polynomial stored by name would
  // be deleted while other stages may still refer to it.
  run.modify(
      "delete from Response_PN_Data  where pn_id in (select resp_id  from Response where ((seqresp_id=:b0 and "
      "resp_type='P') and r_type='A'))",
      {db::bind(seqresp_id)});
  run.modify(
      "delete from Response_PN  where pn_id in (select resp_id  from Response where ((seqresp_id=:b0 and "
      "resp_type='P') and r_type='A'))",
      {db::bind(seqresp_id)});
  // Goes last because the subqueries above find the detail ids through these rows; once they are
  // gone, the subqueries match nothing and the detail rows stay behind.
  run.modify("delete from Response  where seqresp_id=:b0", {db::bind(seqresp_id)});
}

}  // namespace respdb
