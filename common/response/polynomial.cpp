/*
 * Reads a coefficient list into memory, then stores and echoes it through one shared loop. The two
 * storing forms differ in the source of pn_id: pnseq.currval, which needs a pnseq.nextval drawn
 * earlier in the session, or an id from the caller. PolynomialIds finds such ids by name.
 */
#include "polynomial.h"

#include <functional>

#include "text.h"

namespace respdb {
namespace {

// Each coefficient is written (when `write` is given) and echoed, numbered from 0.
void each_coefficient(Run& run, const std::vector<float>& coefficients,
                      const std::function<void(std::int32_t&, float&)>& write) {
  run.echo("\n\t\t\t Coefficients : ");
  std::int32_t k = 0;
  for (float pncoeff : coefficients) {
    // pncoeff is a copy because write takes a non-const reference while the list is const.
    if (write) write(k, pncoeff);
    run.echo(text_of("%f\t", static_cast<double>(pncoeff)));
    ++k;
  }
}

}  // namespace

std::vector<float> read_coefficients(const Fields& fields, std::size_t first_word, std::int32_t nb_coeff) {
  if (nb_coeff > max_coefficients)
    fields.fail("nb_coeff", text_of("%d coefficients announced, at most %d can be stored", nb_coeff,
                                    max_coefficients));
  std::vector<float> coefficients;
  for (std::int32_t k = 0; k < nb_coeff; ++k) {
    const std::string field = text_of("coefficient %d", k + 1);
    // With first_word 6 and nb_coeff 3, words 6 to 8 are needed. If word 8 is absent, k is 2,
    // which is also the number of values found.
    if (!fields.has(first_word + static_cast<std::size_t>(k)))
      fields.fail(field, text_of("missing: the line announces %d coefficients and holds %d", nb_coeff, k));
    coefficients.push_back(fields.real(first_word + static_cast<std::size_t>(k), field));
  }
  return coefficients;
}

void store_coefficients(Run& run, const std::vector<float>& coefficients) {
  each_coefficient(run, coefficients, [&run](std::int32_t& k, float& pncoeff) {
    // k counts from 0 and the statement adds 1, so pn_nb starts at 1.
    run.modify("insert into Response_PN_Data(pn_id,pn_nb,pn_value) values (pnseq.currval ,(:b0+1),:b1)",
               {db::bind(k), db::bind(pncoeff)});
  });
}

void store_coefficients(Run& run, const std::vector<float>& coefficients, std::int32_t pn_id) {
  each_coefficient(run, coefficients, [&run, &pn_id](std::int32_t& k, float& pncoeff) {
    run.modify("insert into Response_PN_Data(pn_id,pn_nb,pn_value) values (:b0,(:b1+1),:b2)",
               {db::bind(pn_id), db::bind(k), db::bind(pncoeff)});
  });
}

void echo_coefficients(Run& run, const std::vector<float>& coefficients) { each_coefficient(run, coefficients, {}); }

std::int32_t PolynomialIds::get(Run& run, std::string& pname) {
  if (auto found = known_.find(pname); found != known_.end()) return found->second;
  std::int32_t pnid = -1;
  run.select("select pn_id into :b0  from Response_PN where name=:b1", {db::bind(pnid), db::bind(pname)});
  // A miss is not remembered, so the next request for that name queries again.
  if (pnid != -1) known_.emplace(pname, pnid);
  return pnid;
}

}  // namespace respdb
