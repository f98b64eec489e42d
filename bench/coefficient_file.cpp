/*
 * Computes the coefficients of a low-pass filter and writes them as text, a short heading and then
 * one line each; failing to open or close the file ends the whole program with status 1.
 */
#include "coefficient_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "text.h"

namespace bench {
namespace {

// A windowed sinc, symmetric, summing to 1.
std::vector<double> low_pass(int taps, double cutoff) {
  const double pi = 3.14159265358979323846;
  std::vector<double> h(static_cast<std::size_t>(taps));
  double sum = 0;
  for (int n = 0; n < taps; ++n) {
    // Distance from the middle: 5 taps give -2 to 2. The sinc at 0 takes its limit, as the formula
    // would divide by zero.
    const double x = n - (taps - 1) / 2.0;
    const double sinc = x == 0 ? 2 * cutoff : std::sin(2 * pi * cutoff * x) / (pi * x);
    // For 5 taps the weights are 0, 0.5, 1, 0.5, 0; a single tap would divide by zero.
    const double hann = taps == 1 ? 1 : 0.5 - 0.5 * std::cos(2 * pi * n / (taps - 1));
    sum += h[static_cast<std::size_t>(n)] = sinc * hann;
  }
  for (double& c : h) c /= sum;
  return h;
}

}  // namespace

void write_coefficient_file(const std::filesystem::path& dir, const std::string& name, const std::string& stem,
                            int taps, double cutoff) {
  const std::filesystem::path path = dir / (stem + ".b41.src");
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "respdb-bench-generate: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::fprintf(out, "# %s: synthetic linear-phase low-pass\nfir_name: %s\nfir_ncoeff: %d\n", name.c_str(),
               name.c_str(), taps);
  for (double c : low_pass(taps, cutoff)) std::fprintf(out, "fir_coeff: %.12e\n", c);
  // Buffered text may reach the disk only here, so a write error can first show now.
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "respdb-bench-generate: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace bench
