#include "response_math.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <numbers>

#include "text.h"

namespace respbuild {

FilterFamily filter_family(std::string_view type_word) {
  const std::string upper = respdb::upper_case(type_word);
  if (upper.size() < 2) return FilterFamily::other;
  if (std::string_view("BUTTERWORTH").starts_with(upper)) return FilterFamily::butterworth;
  if (std::string_view("BESSEL").starts_with(upper)) return FilterFamily::bessel;
  return FilterFamily::other;
}

namespace {

// The poles of the low-pass of `order` at 1 rad/s.
std::vector<Complex> butterworth_poles(int order) {
  std::vector<Complex> poles;
  for (int k = 1; k <= order; ++k)
    poles.push_back(std::polar(1.0, std::numbers::pi * (2 * k + order - 1) / (2 * order)));
  return poles;
}

std::vector<Complex> damped_pair(double damping) {
  if (damping < 1) {
    const double im = std::sqrt(1 - damping * damping);
    return {{-damping, im}, {-damping, -im}};
  }
  const double root = std::sqrt(damping * damping - 1);
  return {-(damping + root), -(damping - root)};
}

Complex polynomial_at(const std::vector<double>& coefficients, Complex s) {
  Complex value(0, 0);
  for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c) value = value * s + *c;
  return value;
}

// The roots of a monic polynomial (coefficients from power 0 up), found all
// at once by the Durand-Kerner iteration.
std::vector<Complex> polynomial_roots(const std::vector<double>& coefficients) {
  const std::size_t n = coefficients.size() - 1;
  std::vector<Complex> roots;
  const Complex seed(0.4, 0.9);
  for (std::size_t k = 0; k < n; ++k) roots.push_back(static_cast<double>(n) * std::pow(seed, static_cast<double>(k)));
  for (int pass = 0; pass < 1000; ++pass) {
    double moved = 0;
    for (std::size_t i = 0; i < n; ++i) {
      Complex denominator(1, 0);
      for (std::size_t j = 0; j < n; ++j)
        if (j != i) denominator *= roots[i] - roots[j];
      const Complex step = polynomial_at(coefficients, roots[i]) / denominator;
      roots[i] -= step;
      moved = std::max(moved, std::abs(step) / std::max(1.0, std::abs(roots[i])));
    }
    if (moved < 1e-15) break;
  }
  return roots;
}

}  // namespace

std::vector<Complex> bessel_poles(int order) {
  // The reverse Bessel polynomial: a_k = (2n-k)! / (2^(n-k) k! (n-k)!), a_n = 1.
  const int n = order;
  std::vector<double> a(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k <= n; ++k)
    a[static_cast<std::size_t>(k)] =
        std::exp(std::lgamma(2 * n - k + 1) - (n - k) * std::log(2.0) - std::lgamma(k + 1) - std::lgamma(n - k + 1));
  a[static_cast<std::size_t>(n)] = 1;
  std::vector<Complex> poles = polynomial_roots(a);
  // The frequency where |a_0 / theta(i w)| = 1/sqrt(2): the modulus falls
  // with the frequency, so halving the interval finds it.
  auto modulus = [&](double w) { return a[0] / std::abs(polynomial_at(a, Complex(0, w))); };
  double low = 0, high = 1;
  while (modulus(high) > 1 / std::numbers::sqrt2) high *= 2;
  for (int pass = 0; pass < 200; ++pass) {
    const double middle = (low + high) / 2;
    (modulus(middle) > 1 / std::numbers::sqrt2 ? low : high) = middle;
  }
  for (Complex& p : poles) {
    p /= low;
    if (std::abs(p.imag()) < 1e-12 * std::abs(p)) p = p.real();
  }
  // Conjugates exactly so, and in order of angle as the Butterworth poles.
  auto angle = [](const Complex& p) { return std::arg(p) < 0 ? std::arg(p) + 2 * std::numbers::pi : std::arg(p); };
  std::sort(poles.begin(), poles.end(), [&](const Complex& x, const Complex& y) { return angle(x) < angle(y); });
  for (std::size_t i = 0, j = poles.size() - 1; i < j; ++i, --j) {
    const Complex upper((poles[i].real() + poles[j].real()) / 2, (poles[i].imag() - poles[j].imag()) / 2);
    poles[i] = upper;
    poles[j] = std::conj(upper);
  }
  return poles;
}

std::optional<Roots> corner_filter_roots(CornerKind kind, FilterFamily family, int order, double corner_hz,
                                         double damping) {
  std::vector<Complex> prototype;  // the low-pass at 1 rad/s
  if (order == 1)
    prototype = {-1.0};
  else if (order == 2 && damping > 0)
    prototype = damped_pair(damping);
  else if (family == FilterFamily::butterworth)
    prototype = butterworth_poles(order);
  else if (family == FilterFamily::bessel)
    prototype = bessel_poles(order);
  else
    return std::nullopt;
  const double wc = 2 * std::numbers::pi * corner_hz;
  Roots roots;
  // A high-pass at wc is the low-pass with s replaced by wc/s: its poles are
  // wc/p (taken here as wc/conj(p), the same set in the same order of angle),
  // with a zero at 0 for each.
  for (const Complex& p : prototype)
    roots.poles.push_back(kind == CornerKind::low_pass ? wc * p : wc / std::conj(p));
  if (kind == CornerKind::high_pass) roots.zeros.assign(static_cast<std::size_t>(order), Complex(0, 0));
  return roots;
}

Complex laplace_response(const Roots& roots, double frequency_hz) {
  const Complex s(0, 2 * std::numbers::pi * frequency_hz);
  Complex h(1, 0);
  for (const Complex& z : roots.zeros) h *= s - z;
  for (const Complex& p : roots.poles) h /= s - p;
  return h;
}

std::optional<double> normalization_factor(const Roots& roots, double frequency_hz) {
  const double modulus = std::abs(laplace_response(roots, frequency_hz));
  if (!(modulus > 0) || !std::isfinite(modulus)) return std::nullopt;
  const double a0 = 1 / modulus;
  if (!std::isfinite(a0)) return std::nullopt;
  return a0;
}

namespace {
// The sweep over which a pole-zero stage's pass band is looked for: from well
// below a broadband sensor's corner to well above an anti-alias filter's.
constexpr double sweep_low_hz = 1e-5, sweep_high_hz = 1e5;
constexpr int sweep_steps_per_decade = 50;
}  // namespace

std::optional<PassBand> pole_zero_pass_band(const Roots& roots) {
  const double at_zero = std::abs(laplace_response(roots, 0));
  if (std::isfinite(at_zero) && at_zero > 0) return PassBand{at_zero, 0};
  if (!std::isfinite(at_zero) || roots.zeros.size() > roots.poles.size()) return std::nullopt;
  if (roots.zeros.size() == roots.poles.size()) return PassBand{1, sweep_high_hz};
  PassBand best{0, 0};
  const int steps = static_cast<int>(std::log10(sweep_high_hz / sweep_low_hz)) * sweep_steps_per_decade;
  for (int k = 0; k <= steps; ++k) {
    const double f = sweep_low_hz * std::pow(10.0, static_cast<double>(k) / sweep_steps_per_decade);
    const double modulus = std::abs(laplace_response(roots, f));
    if (std::isfinite(modulus) && modulus > best.level) best = {modulus, f};
  }
  if (!(best.level > 0)) return std::nullopt;
  return best;
}

bool in_pass_band(double ratio, double limit_percent) { return std::abs(ratio - 1) * 100 <= limit_percent; }

std::vector<double> expand_fir(const std::vector<double>& stored, Symmetry symmetry) {
  std::vector<double> whole = stored;
  if (symmetry == Symmetry::none || stored.empty()) return whole;
  // ODD: the centre coefficient stands once; EVEN: every one twice.
  auto mirrored_end = symmetry == Symmetry::odd ? stored.rbegin() + 1 : stored.rbegin();
  whole.insert(whole.end(), mirrored_end, stored.rend());
  return whole;
}

Complex fir_response(const std::vector<double>& coefficients, double frequency_hz, double input_rate) {
  Complex sum(0, 0);
  const double step = -2 * std::numbers::pi * frequency_hz / input_rate;
  for (std::size_t k = 0; k < coefficients.size(); ++k)
    sum += coefficients[k] * std::polar(1.0, step * static_cast<double>(k));
  return sum;
}

std::vector<double> scale_polynomial(const std::vector<double>& coefficients, double gain) {
  std::vector<double> scaled;
  double power = 1;
  for (double a : coefficients) {
    scaled.push_back(a / power);
    power *= gain;
  }
  return scaled;
}

double percent_apart(double a, double b) { return std::abs(a - b) / std::abs(b) * 100; }

}  // namespace respbuild
