/*
 * Takes the coefficients that a table line announces and stores them as numbered Response_PN_Data
 * rows, echoing each. A bad line fails while the vector is being built, before there is anything
 * to insert.
 */
#include "polynomial.h"

#include "text.h"

namespace respdb {

std::vector<float> read_coefficients(const Fields& fields, std::size_t first_word, std::int32_t nb_coeff) {
  if (nb_coeff > max_coefficients)
    fields.fail("nb_coeff", text_of("%d coefficients announced, at most %d can be stored", nb_coeff,
                                    max_coefficients));
  std::vector<float> coefficients;
  for (std::int32_t k = 0; k < nb_coeff; ++k) {
    const std::string field = text_of("coefficient %d", k + 1);
    // With first_word 3 and nb_coeff 4, words 3 to 6 are needed; if word 5 is missing, k is 2 and
    // the report says the line holds 2.
    if (!fields.has(first_word + static_cast<std::size_t>(k)))
      fields.fail(field, text_of("missing: the line announces %d coefficients and holds %d", nb_coeff, k));
    coefficients.push_back(fields.real(first_word + static_cast<std::size_t>(k), field));
  }
  return coefficients;
}

void store_coefficients(Run& run, const std::vector<float>& coefficients) {
  run.echo("\n\t\t\t Coefficients : ");
  std::int32_t k = 0;
  for (float pncoeff : coefficients) {
    // currval is the number this session last drew from pnseq, so a nextval must come first. k
    // starts at 0, pn_nb at 1.
    run.modify("insert into Response_PN_Data(pn_id,pn_nb,pn_value) values (pnseq.currval ,(:b0+1),:b1)",
               {db::bind(k), db::bind(pncoeff)});
    run.echo(text_of("%f\t", static_cast<double>(pncoeff)));
    ++k;
  }
}

}  // namespace respdb
