#pragma once
// A coefficient list: the coefficients of a polynomial, read from the line that
// defines it and stored under the polynomial that pnseq.currval names; and
// the identifiers of the polynomials stored under a name.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "run.h"
#include "table_file.h"

namespace respdb {

constexpr std::int32_t max_coefficients = 20;

// `nb_coeff` values from word `first_word` on. A count over 20, or fewer values
// on the line than the count, is bad input; a count of zero or less reads none.
std::vector<float> read_coefficients(const Fields& fields, std::size_t first_word, std::int32_t nb_coeff);

// Inserts one Response_PN_Data row per coefficient and echoes the list.
void store_coefficients(Run& run, const std::vector<float>& coefficients);
// The same under the stored polynomial `pn_id` (a polynomial replaced in place).
void store_coefficients(Run& run, const std::vector<float>& coefficients, std::int32_t pn_id);
// Only the echo, for a polynomial left as it is stored.
void echo_coefficients(Run& run, const std::vector<float>& coefficients);

// The polynomial identifiers of one run, for the stage lines that name a
// polynomial curveload stored. A stored polynomial keeps its name and id (no
// program changes or deletes one, and a name is unique), so each name is
// looked up once per run, as UnitIds looks up each unit.
class PolynomialIds {
 public:
  // The id of the polynomial stored under `pname`, -1 when there is none.
  std::int32_t get(Run& run, std::string& pname);

 private:
  std::map<std::string, std::int32_t, std::less<>> known_;
};

}  // namespace respdb
