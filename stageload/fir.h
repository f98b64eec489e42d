#pragma once
// FIR stages: a FIR filter is stored once under its name, with the
// coefficients of its coefficient file, and every stage line that names it
// refers to that one stored filter.

#include "run.h"
#include "stages.h"
#include "table_file.h"

namespace stageload {

// The FIR line of a filter: FIR name symmetry gain.
void load_fir_stage(respdb::Run& run, respdb::StageContext& stage, const respdb::Fields& fields);

}  // namespace stageload
