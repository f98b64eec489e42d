#include "response_math.h"

#include <cmath>
#include <numbers>

namespace respbuild {

Roots corner_filter_roots(CornerKind kind, int order, double corner_hz, double damping) {
  Roots roots;
  const double wc = 2 * std::numbers::pi * corner_hz;
  if (order == 1) {
    roots.poles.push_back(-wc);
  } else if (order == 2) {
    const double h = damping;
    if (h < 1) {
      const double im = wc * std::sqrt(1 - h * h);
      roots.poles.push_back({-h * wc, im});
      roots.poles.push_back({-h * wc, -im});
    } else {
      const double root = std::sqrt(h * h - 1);
      roots.poles.push_back(-wc * (h + root));
      roots.poles.push_back(-wc * (h - root));
    }
  } else {
    for (int k = 1; k <= order; ++k)
      roots.poles.push_back(wc * std::polar(1.0, std::numbers::pi * (2 * k + order - 1) / (2 * order)));
  }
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
