#pragma once
// The response of one channel as it will be written: its stages in signal
// order and its overall sensitivity (or polynomial). Every number remembers
// whether it is a stored 32-bit value or one computed here, so that it can be
// written as the shortest text that reads back as that same value.

#include <optional>
#include <string>
#include <vector>

#include "response_math.h"

namespace respbuild {

struct Value {
  double value = 0;
  bool single = false;  // a 32-bit float as stored
};
inline Value stored(float v) { return {v, true}; }
inline Value computed(double v) { return {v, false}; }

struct Root {
  Value real, imaginary;
};

enum class StageKind { poles_zeros, polynomial, coefficients, fir };

// Where a stage stands in the chain: the sensor's, a filter-amplifier's, or
// the digitizer's and the filters after it.
enum class StageGroup { sensor, analog, digital };

struct Decimation {
  Value input_rate;
  long factor = 1;
  long offset = 0;
  Value delay, correction;
};

struct Polynomial {
  Value frequency_lower, frequency_upper;
  Value lower, upper, max_error;
  std::vector<Value> coefficients;  // power 0, 1, 2 …
};

struct Stage {
  StageKind kind = StageKind::poles_zeros;
  StageGroup group = StageGroup::digital;
  std::string description;
  std::string input_units, output_units;
  // PolesZeros
  Value normalization_factor = computed(1), normalization_frequency;
  std::vector<Root> zeros, poles;
  // FIR
  std::string symmetry = "NONE";
  std::vector<Value> fir_coefficients;  // as stored (the first half when symmetric)
  double fir_input_rate = 0;
  // Coefficients: the A/D, one numerator 1.0
  // Polynomial
  Polynomial polynomial;
  std::optional<Decimation> decimation;
  Value gain, gain_frequency;  // not written for a polynomial
};

struct Sensitivity {
  Value value, frequency;
  std::string input_units, output_units;
};

struct InstrumentPolynomial {
  Polynomial polynomial;
  std::string input_units, output_units;
};

struct Response {
  std::vector<Stage> stages;
  std::optional<Sensitivity> sensitivity;
  std::optional<InstrumentPolynomial> instrument_polynomial;
};

Roots roots_of(const Stage& stage);
Symmetry symmetry_of(const Stage& stage);

// The stage's complex response at `frequency_hz`: A0 H(s) for poles and zeros,
// the FIR sum at its input rate, 1 for the A/D and gain-only stages.
Complex stage_response(const Stage& stage, double frequency_hz);

// A written stage's gain at `frequency_hz`: its stated gain carried along its
// response from the frequency where that gain holds; none where the response
// is 0 there.
std::optional<double> gain_at(const Stage& stage, double frequency_hz);

// stage_response() made ready to be evaluated at many frequencies: the roots
// and the whole list of FIR coefficients taken from the stage once.
class StageShape {
 public:
  explicit StageShape(const Stage& stage);
  Complex operator()(double frequency_hz) const;
  // The longest delay the stage can put on the signal: a FIR's length in
  // seconds of its input, 0 for the others.
  double longest_delay() const;

 private:
  StageKind kind_;
  double normalization_factor_ = 1, fir_input_rate_ = 0;
  Roots roots_;
  std::vector<double> fir_;
};

// A stage's response with its gain, made ready to be evaluated at many
// frequencies: gain_at() in modulus (and sign), the stage's own response in
// phase.
class GainedStage {
 public:
  explicit GainedStage(const Stage& stage);
  // False where the response is 0 at the gain frequency.
  bool defined() const { return at_own_ > 0; }
  double gain_at(double frequency_hz) const { return gain_from(shape_(frequency_hz)); }
  Complex at(double frequency_hz) const;
  double longest_delay() const { return shape_.longest_delay(); }

 private:
  double gain_from(Complex response) const { return gain_ * std::abs(response) / at_own_; }

  StageShape shape_;
  double gain_ = 0;
  double at_own_ = 0;  // |response| at the gain frequency
};

}  // namespace respbuild
