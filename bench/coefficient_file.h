#pragma once
// FIR coefficient files as stageload reads them: a linear-phase low-pass
// filter, its coefficients listed whole.

#include <filesystem>
#include <string>

namespace bench {

// Writes `<dir>/<stem>.b41.src` for the FIR filter `name`: `taps` coefficients
// of a windowed sinc with its cut-off at `cutoff` of the input rate, summing
// to 1.
void write_coefficient_file(const std::filesystem::path& dir, const std::string& name, const std::string& stem,
                            int taps, double cutoff);

}  // namespace bench
