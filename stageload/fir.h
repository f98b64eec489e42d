#pragma once
// FIR stages: a FIR filter is stored once under its name, with the
// coefficients of its coefficient file, and every stage line that names it
// refers to that one stored filter.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "run.h"
#include "stages.h"
#include "table_file.h"

namespace stageload {

// The FIR line of a filter: FIR name symmetry gain.
void load_fir_stage(respdb::Run& run, respdb::StageContext& stage, const respdb::Fields& fields);

// The FIR lines of a run. With --replace, the first line of the run that
// names a FIR filter reads its coefficient file again and replaces the stored
// filter in place when they differ (it is a record of its own, with its own
// Record line); later lines refer to it as it then stands. Without it, every
// line is load_fir_stage's.
class FirFilters {
 public:
  void load(respdb::Run& run, respdb::StageContext& stage, const respdb::Fields& fields);

 private:
  void replace(respdb::Run& run, respdb::StageContext& stage, const respdb::Fields& fields);

  // The filters compared with their files in this run, by name.
  std::map<std::string, std::int32_t, std::less<>> compared_;
};

}  // namespace stageload
