#pragma once
// The mathematics of a response, apart from where its numbers come from and
// how they are written: poles and zeros of corner filters, the normalization of
// a pole-zero stage, FIR filters and the gain of a stage carried from one
// frequency to another.

#include <complex>
#include <optional>
#include <string_view>
#include <vector>

namespace respbuild {

using Complex = std::complex<double>;

struct Roots {
  std::vector<Complex> zeros;
  std::vector<Complex> poles;
};

enum class CornerKind { high_pass, low_pass };

// The family a corner filter's type word names: BUTTERWORTH or BESSEL, or a
// prefix of either of at least two letters (BU, BUTTER, BE, BES), in any case.
enum class FilterFamily { butterworth, bessel, other };
FilterFamily filter_family(std::string_view type_word);

// The poles (and, for a high-pass, the zeros at 0) of a corner filter of
// `order` at `corner_hz`. Order 1: one pole at -wc, whatever the family.
// Order 2: the pair of the damping when it is above 0 (two real poles when it
// is 1 or more), else the family's own pair. Order 3 and above: the family's
// poles; the damping is not used. Butterworth poles lie on the circle of
// radius wc; Bessel poles are scaled so that the modulus is 1/sqrt(2) at the
// corner, as the Butterworth's is. None where the family is needed and the
// type word names none. Order must be >= 1.
std::optional<Roots> corner_filter_roots(CornerKind kind, FilterFamily family, int order, double corner_hz,
                                         double damping);

// The poles of the Bessel low-pass of `order` whose modulus is 1/sqrt(2) at
// 1 rad/s, in order of angle from the upper half plane to the lower.
std::vector<Complex> bessel_poles(int order);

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

// Where a pole-zero stage passes the signal: the level of its pass band (of
// H, A0 left out) and a frequency where H stands at that level. A low-pass
// passes at 0 Hz; a high-pass (as many poles as zeros, zeros at 0) tends to
// its level towards high frequencies, and is given the top of the swept
// range; a band-pass is taken at its largest modulus over the sweep. None for
// a stage that has no level to pass at (a pole at 0, more zeros than poles).
struct PassBand {
  double level = 1;
  double frequency_hz = 0;
};
std::optional<PassBand> pole_zero_pass_band(const Roots& roots);

// A modulus `ratio` times the pass-band level is within `limit_percent` of it.
bool in_pass_band(double ratio, double limit_percent);

// A polynomial's coefficients for the whole channel: a_k / gain^k, the k-th
// (0-based) coefficient a_k of a polynomial in the stage's output.
std::vector<double> scale_polynomial(const std::vector<double>& coefficients, double gain);

// |part| of a-b relative to b, in per cent.
double percent_apart(double a, double b);

}  // namespace respbuild
