#pragma once
// Response stages: the stage lines that follow an owning record's line (a
// filter, a filter-amplifier channel, a sensor component), written as the
// Response rows of the response sequence that respseq.currval names, with
// their detail rows.

#include <cstdint>
#include <functional>
#include <string_view>

#include "run.h"
#include "table_file.h"

namespace respdb {

// The stage context of one owning record.
struct StageContext {
  std::int32_t respnb = 0;   // number of the last stage opened
  std::int32_t Flag_PZ = 0;  // poles and zeros written so far; 0: no pole-zero stage yet
  std::int32_t unitin = 0;
  std::int32_t unitout = 0;
};

// How a PN line gives its polynomial.
enum class PolynomialStage {
  defined_on_line,  // PN type lower upper maxerror count c1 c2 …
  by_name,          // PN name: a polynomial stored by curveload
};

// Stage keywords a program adds to the loop (the filter loader's INPUT, DELAY,
// FIR). Returns whether it handled the line.
using ExtraStageHandler = std::function<bool(Run&, StageContext&, const Fields&)>;

struct StageRules {
  PolynomialStage pn = PolynomialStage::defined_on_line;
  ExtraStageHandler extra;
};

// Reads the `nb_line` lines after the owner's line and handles each as a stage
// line. A line without a stage keyword uses up its count and writes nothing.
void load_stages(Run& run, StageContext& stage, std::int32_t nb_line, const Line& owner,
                 const StageRules& rules);

// Handles one line whose first word is HP, LP, CP, CZ or PN; any other does
// nothing.
void load_stage(Run& run, StageContext& stage, const Fields& fields, PolynomialStage pn);

// HP, LP, CP, CZ, PN.
bool is_stage_keyword(std::string_view word);

// A stage line where a record line belongs (at the top level, or in the place
// of a component or channel line) means that a count before it is short: bad
// input, since taking it for something else would lose the stage.
void refuse_stray_stage_line(const Fields& fields);

}  // namespace respdb
