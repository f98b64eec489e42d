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

// The stage's response with its gain: gain_at() in modulus (and sign), the
// stage's own response in phase.
std::optional<Complex> gained_response(const Stage& stage, double frequency_hz);

}  // namespace respbuild
