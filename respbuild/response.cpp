/*
 * Evaluates a stage at a frequency in two layers. StageShape unpacks roots or FIR coefficients
 * once and gives the bare complex response; GainedStage rescales it so that its modulus equals the
 * stated gain at the gain frequency. The free functions rebuild these objects on each call, so a
 * sweep should keep one.
 */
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

StageShape::StageShape(const Stage& stage)
    : kind_(stage.kind), normalization_factor_(stage.normalization_factor.value), fir_input_rate_(stage.fir_input_rate) {
  if (kind_ == StageKind::poles_zeros) roots_ = roots_of(stage);
  if (kind_ != StageKind::fir) return;
  std::vector<double> stored;
  for (const Value& c : stage.fir_coefficients) stored.push_back(c.value);
  // Three stored coefficients become five when ODD, six when EVEN.
  fir_ = expand_fir(stored, symmetry_of(stage));
}

Complex StageShape::operator()(double frequency_hz) const {
  switch (kind_) {
    case StageKind::poles_zeros:
      return normalization_factor_ * laplace_response(roots_, frequency_hz);
    case StageKind::fir:
      return fir_response(fir_, frequency_hz, fir_input_rate_);
    default:
      return 1;
  }
}

double StageShape::longest_delay() const {
  // Five coefficients at 100 samples per second give 0.05 s; a zero rate gives 0 instead of a
  // division by zero.
  return kind_ == StageKind::fir && fir_input_rate_ > 0 ? static_cast<double>(fir_.size()) / fir_input_rate_ : 0;
}

Complex stage_response(const Stage& stage, double frequency_hz) { return StageShape(stage)(frequency_hz); }

// at_own_ is computed from shape_, so shape_ must stay declared before it in the class.
GainedStage::GainedStage(const Stage& stage)
    : shape_(stage), gain_(stage.gain.value), at_own_(std::abs(shape_(stage.gain_frequency.value))) {}

Complex GainedStage::at(double frequency_hz) const {
  const Complex h = shape_(frequency_hz);
  const double modulus = std::abs(h);
  // h / modulus carries the phase alone, and is undefined for a zero response.
  return modulus > 0 ? gain_from(h) * (h / modulus) : Complex(0, 0);
}

std::optional<double> gain_at(const Stage& stage, double frequency_hz) {
  const GainedStage gained(stage);
  // gain_from() divides by at_own_, so this test must come first.
  if (!gained.defined()) return std::nullopt;
  return gained.gain_at(frequency_hz);
}

}  // namespace respbuild
