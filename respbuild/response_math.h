#pragma once
// The mathematics of a response, apart from where its numbers come from and
// how they are written: poles and zeros of corner filters, the normalization of
// a pole-zero stage, FIR filters and the gain of a stage carried from one
// frequency to another.

#include <complex>
#include <optional>
#include <vector>

namespace respbuild {

using Complex = std::complex<double>;

struct Roots {
  std::vector<Complex> zeros;
  std::vector<Complex> poles;
};

enum class CornerKind { high_pass, low_pass };

// The poles (and, for a high-pass, the zeros at 0) of a corner filter of
// `order` at `corner_hz`: one pole at -wc for order 1; for order 2 the damped
// pair (or two real poles when the damping is 1 or more); for higher orders
// the Butterworth poles, which do not use the damping. Order must be >= 1.
Roots corner_filter_roots(CornerKind kind, int order, double corner_hz, double damping);

// H(s) = prod(s - z) / prod(s - p) at s = i 2 pi f.
Complex laplace_response(const Roots& roots, double frequency_hz);

// A0 = 1 / |H(i 2 pi f)|, which gives the stage modulus 1 at f; none when the
// response is 0 or not finite there.
std::optional<double> normalization_factor(const Roots& roots, double frequency_hz);

enum class Symmetry { none, odd, even };

// The whole list of a FIR filter stored with `symmetry`: ODD and EVEN store
// the first half (ODD with the centre coefficient), mirrored here.
std::vector<double> expand_fir(const std::vector<double>& stored, Symmetry symmetry);

// sum c_k exp(-i 2 pi f k / input_rate) over the whole list.
Complex fir_response(const std::vector<double>& coefficients, double frequency_hz, double input_rate);

// A polynomial's coefficients for the whole channel: a_k / gain^k, the k-th
// (0-based) coefficient a_k of a polynomial in the stage's output.
std::vector<double> scale_polynomial(const std::vector<double>& coefficients, double gain);

// |part| of a-b relative to b, in per cent.
double percent_apart(double a, double b);

}  // namespace respbuild
