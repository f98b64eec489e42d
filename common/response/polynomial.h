#pragma once
// A coefficient list: the coefficients of a polynomial, read from the line that
// defines it and stored under the polynomial that pnseq.currval names.

#include <cstddef>
#include <cstdint>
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

}  // namespace respdb
