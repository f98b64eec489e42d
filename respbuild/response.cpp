#include "response.h"

namespace respbuild {

namespace {
std::vector<Complex> complex_values(const std::vector<Root>& roots) {
  std::vector<Complex> values;
  for (const Root& r : roots) values.emplace_back(r.real.value, r.imaginary.value);
  return values;
}
}  // namespace

Roots roots_of(const Stage& stage) { return {complex_values(stage.zeros), complex_values(stage.poles)}; }

Symmetry symmetry_of(const Stage& stage) {
  if (stage.symmetry == "ODD") return Symmetry::odd;
  if (stage.symmetry == "EVEN") return Symmetry::even;
  return Symmetry::none;
}

Complex stage_response(const Stage& stage, double frequency_hz) {
  switch (stage.kind) {
    case StageKind::poles_zeros:
      return stage.normalization_factor.value * laplace_response(roots_of(stage), frequency_hz);
    case StageKind::fir: {
      std::vector<double> stored;
      for (const Value& c : stage.fir_coefficients) stored.push_back(c.value);
      return fir_response(expand_fir(stored, symmetry_of(stage)), frequency_hz, stage.fir_input_rate);
    }
    default:
      return 1;
  }
}

std::optional<double> gain_at(const Stage& stage, double frequency_hz) {
  const double at_own = std::abs(stage_response(stage, stage.gain_frequency.value));
  if (!(at_own > 0)) return std::nullopt;
  return stage.gain.value * std::abs(stage_response(stage, frequency_hz)) / at_own;
}

std::optional<Complex> gained_response(const Stage& stage, double frequency_hz) {
  const std::optional<double> gain = gain_at(stage, frequency_hz);
  if (!gain) return std::nullopt;
  const Complex h = stage_response(stage, frequency_hz);
  const double modulus = std::abs(h);
  return modulus > 0 ? *gain * (h / modulus) : Complex(0, 0);
}

}  // namespace respbuild
