// The response generator's mathematics and text forms, against values worked
// out by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "arguments.h"
#include "channel_codes.h"
#include "curves.h"
#include "output.h"
#include "response.h"
#include "response_math.h"
#include "stationxml.h"

namespace respbuild {
namespace {

constexpr double pi = std::numbers::pi;

void expect_root(const Complex& root, double re, double im) {
  EXPECT_NEAR(root.real(), re, 1e-6) << root;
  EXPECT_NEAR(root.imag(), im, 1e-6) << root;
}

TEST(CornerFilter, SecondOrderHighPassWithDamping0707) {
  // wc = 2 pi at 1 Hz; poles -h wc ± i wc sqrt(1 - h^2), two zeros at 0.
  Roots roots = *corner_filter_roots(CornerKind::high_pass, FilterFamily::butterworth, 2, 1.0, 0.707);
  ASSERT_EQ(roots.poles.size(), 2u);
  expect_root(roots.poles[0], -4.442212, 4.443553);
  expect_root(roots.poles[1], -4.442212, -4.443553);
  ASSERT_EQ(roots.zeros.size(), 2u);
  expect_root(roots.zeros[0], 0, 0);
  expect_root(roots.zeros[1], 0, 0);
}

TEST(CornerFilter, SecondOrderOverdampedHasTwoRealPoles) {
  // h = 1.25: -wc (1.25 ± 0.75) with wc = 1 rad/s.
  Roots roots = *corner_filter_roots(CornerKind::low_pass, FilterFamily::butterworth, 2, 1 / (2 * pi), 1.25);
  ASSERT_EQ(roots.poles.size(), 2u);
  expect_root(roots.poles[0], -2.0, 0);
  expect_root(roots.poles[1], -0.5, 0);
  EXPECT_TRUE(roots.zeros.empty());
}

TEST(CornerFilter, FourthOrderButterworthLowPass) {
  // wc = 1 rad/s: exp(i pi (2k+3)/8) for k = 1..4, i.e. at 112.5°, 157.5°,
  // 202.5° and 247.5°; the damping plays no part.
  Roots roots = *corner_filter_roots(CornerKind::low_pass, FilterFamily::butterworth, 4, 1 / (2 * pi), 0.3);
  ASSERT_EQ(roots.poles.size(), 4u);
  expect_root(roots.poles[0], -0.382683, 0.923880);
  expect_root(roots.poles[1], -0.923880, 0.382683);
  expect_root(roots.poles[2], -0.923880, -0.382683);
  expect_root(roots.poles[3], -0.382683, -0.923880);
  EXPECT_TRUE(roots.zeros.empty());
}

TEST(CornerFilter, TypeWordNamesTheFamily) {
  for (const char* word : {"BUTTERWORTH", "butterworth", "Bu", "BUTTER"})
    EXPECT_EQ(filter_family(word), FilterFamily::butterworth) << word;
  for (const char* word : {"BESSEL", "bessel", "BE", "Bes"}) EXPECT_EQ(filter_family(word), FilterFamily::bessel) << word;
  for (const char* word : {"B", "", "CHEBYSHEV", "BUTTERWORTHS", "BESSELL", "BX"})
    EXPECT_EQ(filter_family(word), FilterFamily::other) << word;
}

TEST(CornerFilter, SecondOrderButterworthWithDampingZeroTakesItsOwnPair) {
  // h = 1/sqrt 2 at 40 Hz: wc = 251.327412, poles wc (-0.707107 ± 0.707107 i)
  // = -177.715318 ± 177.715318 i; |H(i wc)| = 1/sqrt 2 of its level at 0 Hz.
  Roots roots = *corner_filter_roots(CornerKind::low_pass, FilterFamily::butterworth, 2, 40.0, 0.0);
  ASSERT_EQ(roots.poles.size(), 2u);
  expect_root(roots.poles[0], -177.715318, 177.715318);
  expect_root(roots.poles[1], -177.715318, -177.715318);
  EXPECT_NEAR(std::abs(laplace_response(roots, 40.0)) / std::abs(laplace_response(roots, 0)), 1 / std::sqrt(2.0),
              1e-9);
  // Bessel's own pair: s^2 + 3 s + 3 has roots -1.5 ± 0.866025 i, and
  // 9 / ((3 - w^2)^2 + 9 w^2) = 1/2 at w^2 = (sqrt 45 - 3) / 2, w = 1.361654.
  Roots bessel = *corner_filter_roots(CornerKind::low_pass, FilterFamily::bessel, 2, 1 / (2 * pi), -1.0);
  ASSERT_EQ(bessel.poles.size(), 2u);
  expect_root(bessel.poles[0], -1.101601, 0.636010);
  expect_root(bessel.poles[1], -1.101601, -0.636010);
  EXPECT_FALSE(corner_filter_roots(CornerKind::low_pass, FilterFamily::other, 2, 40.0, 0.0));
  EXPECT_FALSE(corner_filter_roots(CornerKind::low_pass, FilterFamily::other, 3, 40.0, 0.7));
  EXPECT_TRUE(corner_filter_roots(CornerKind::low_pass, FilterFamily::other, 2, 40.0, 0.7));
}

// Worked by hand: the reverse Bessel polynomial of order 3 is s^3 + 6 s^2 +
// 15 s + 15, with roots -2.322185 and -1.838907 ± 1.754381 i; |15 / theta(i
// w)| = 1/sqrt 2 at w = 1.755672, and the roots divided by it are the poles.
// Order 4: s^4 + 10 s^3 + 45 s^2 + 105 s + 105, roots -2.896211 ± 0.867234 i
// and -2.103789 ± 2.657418 i, 1/sqrt 2 at w = 2.113917.
TEST(CornerFilter, BesselPolesScaledToHalfPowerAtTheCorner) {
  const std::vector<Complex> third = bessel_poles(3);
  ASSERT_EQ(third.size(), 3u);
  expect_root(third[0], -1.047409, 0.999264);
  expect_root(third[1], -1.322676, 0);
  expect_root(third[2], -1.047409, -0.999264);
  const std::vector<Complex> fourth = bessel_poles(4);
  ASSERT_EQ(fourth.size(), 4u);
  expect_root(fourth[0], -0.995209, 1.257106);
  expect_root(fourth[1], -1.370068, 0.410250);
  expect_root(fourth[2], -1.370068, -0.410250);
  expect_root(fourth[3], -0.995209, -1.257106);
  // LP BESSEL 4 at 40 Hz: those poles times 2 pi 40, 1/sqrt 2 at 40 Hz.
  Roots lp = *corner_filter_roots(CornerKind::low_pass, FilterFamily::bessel, 4, 40.0, 0.0);
  EXPECT_NEAR(lp.poles[0].real(), -0.995209 * 2 * pi * 40, 1e-3);
  EXPECT_NEAR(std::abs(laplace_response(lp, 40.0)) / std::abs(laplace_response(lp, 0)), 1 / std::sqrt(2.0), 1e-9);
  // The high-pass at 1 Hz: poles 2 pi / p, three zeros at 0, 1/sqrt 2 at 1 Hz.
  Roots hp = *corner_filter_roots(CornerKind::high_pass, FilterFamily::bessel, 3, 1.0, 0.0);
  ASSERT_EQ(hp.zeros.size(), 3u);
  EXPECT_NEAR(hp.poles[1].real(), -2 * pi / 1.322676, 1e-5);
  EXPECT_NEAR(std::abs(laplace_response(hp, 1.0)), 1 / std::sqrt(2.0), 1e-9);
}

TEST(PassBand, WhereEachKindOfStagePassesTheSignal) {
  // A low-pass at 0 Hz; a one-pole low-pass at 0.1 Hz is 0.099504 of that at 1 Hz.
  Roots lp = *corner_filter_roots(CornerKind::low_pass, FilterFamily::other, 1, 0.1, 0);
  ASSERT_TRUE(pole_zero_pass_band(lp));
  EXPECT_EQ(pole_zero_pass_band(lp)->frequency_hz, 0);
  EXPECT_NEAR(std::abs(laplace_response(lp, 1.0)) / pole_zero_pass_band(lp)->level, 0.099504, 1e-6);
  // A high-pass towards high frequencies, at level 1 however it peaks (h = 0.3).
  Roots hp = *corner_filter_roots(CornerKind::high_pass, FilterFamily::other, 2, 4.5, 0.3);
  EXPECT_EQ(pole_zero_pass_band(hp)->level, 1);
  // A band-pass at its plateau: HP 2 at 1/120 Hz, LP 2 at 50 Hz, level 1.
  Roots band = *corner_filter_roots(CornerKind::high_pass, FilterFamily::butterworth, 2, 1.0 / 120, 0);
  const Roots low_pass = *corner_filter_roots(CornerKind::low_pass, FilterFamily::butterworth, 2, 50, 0);
  band.poles.insert(band.poles.end(), low_pass.poles.begin(), low_pass.poles.end());
  const double plateau = std::abs(laplace_response(band, 1.0));
  EXPECT_NEAR(pole_zero_pass_band(band)->level / plateau, 1, 1e-3);
  // A pole at 0 has no level.
  EXPECT_FALSE(pole_zero_pass_band(Roots{{}, {Complex(0, 0)}}));
  EXPECT_TRUE(in_pass_band(0.96, 5));
  EXPECT_FALSE(in_pass_band(0.94, 5));
}

TEST(Normalization, OnePoleLowPassAtItsCorner) {
  // H = 1/(s + wc); |H(i wc)| = 1/(wc sqrt 2), so A0 = 2 pi sqrt 2 at 1 Hz.
  Roots roots = *corner_filter_roots(CornerKind::low_pass, FilterFamily::other, 1, 1.0, 0);
  ASSERT_TRUE(normalization_factor(roots, 1.0));
  EXPECT_NEAR(*normalization_factor(roots, 1.0), 8.885766, 1e-6);
}

TEST(Normalization, NoneWhereTheResponseIsZero) {
  // A high-pass has zeros at 0: nothing scales it to 1 at 0 Hz.
  Roots roots = *corner_filter_roots(CornerKind::high_pass, FilterFamily::other, 1, 1.0, 0);
  EXPECT_FALSE(normalization_factor(roots, 0.0));
}

TEST(Fir, GainAtZeroHertzFromASymmetricHalf) {
  // ODD: 0.25 0.5 | 0.25, sum 1; EVEN: 0.1 0.4 | 0.4 0.1, sum 1.
  EXPECT_EQ(expand_fir({0.25, 0.5}, Symmetry::odd), (std::vector<double>{0.25, 0.5, 0.25}));
  EXPECT_EQ(expand_fir({0.1, 0.4}, Symmetry::even), (std::vector<double>{0.1, 0.4, 0.4, 0.1}));
  EXPECT_NEAR(std::abs(fir_response(expand_fir({0.25, 0.5}, Symmetry::odd), 0, 100)), 1.0, 1e-12);
  EXPECT_NEAR(std::abs(fir_response(expand_fir({0.1, 0.4}, Symmetry::even), 0, 100)), 1.0, 1e-12);
  // At a quarter of the input rate: 0.25 + 0.5 e^(-i pi/2) + 0.25 e^(-i pi) = -0.5i.
  EXPECT_NEAR(std::abs(fir_response({0.25, 0.5, 0.25}, 25, 100)), 0.5, 1e-12);
}

TEST(Fir, StageResponseExpandsTheStoredHalf) {
  Stage stage;
  stage.kind = StageKind::fir;
  stage.symmetry = "EVEN";
  stage.fir_coefficients = {stored(0.1f), stored(0.4f)};
  stage.fir_input_rate = 100;
  EXPECT_NEAR(std::abs(stage_response(stage, 0)), 1.0, 1e-6);
}

TEST(InstrumentPolynomial, CoefficientsScaledByPowersOfTheGain) {
  // a_k / G^k with G = 10.
  std::vector<double> scaled = scale_polynomial({-38.92, 21.47, -1.306, 0.1041}, 10);
  ASSERT_EQ(scaled.size(), 4u);
  EXPECT_DOUBLE_EQ(scaled[0], -38.92);
  EXPECT_DOUBLE_EQ(scaled[1], 2.147);
  EXPECT_DOUBLE_EQ(scaled[2], -0.01306);
  EXPECT_NEAR(scaled[3], 0.0001041, 1e-18);
}

TEST(Numbers, ShortestTextThatReadsBackTheSameValue) {
  EXPECT_EQ(number_text(stored(0.00833f)), "0.00833");
  EXPECT_EQ(number_text(stored(1677721.6f)), "1677721.6");
  EXPECT_EQ(number_text(computed(0.1)), "0.1");
  EXPECT_EQ(number_text(computed(1.0 / 3)), "0.3333333333333333");
  EXPECT_EQ(number_text(stored(-90.0f)), "-90");
}

TEST(Text, EscapedForXml) {
  EXPECT_EQ(xml_escaped("A & B <C> \"d\" 'e'"), "A &amp; B &lt;C&gt; &quot;d&quot; &apos;e&apos;");
  EXPECT_EQ(xml_date("1995/01/01 00:00:00"), "1995-01-01T00:00:00Z");
}

TEST(FileNames, DefaultNamesAndCodesFitForThem) {
  const std::string location, channel = "BHZ";
  EXPECT_EQ(default_file_name("XX", "ABC", nullptr, nullptr, "1995/01/01 00:00:00"), "XX.ABC.19950101T000000.xml");
  EXPECT_EQ(default_file_name("XX", "ABC", &location, &channel, "1995/01/01 00:00:00"),
            "XX.ABC..BHZ.19950101T000000.xml");
  EXPECT_TRUE(fit_for_file_name("AB_C-1"));
  EXPECT_TRUE(fit_for_file_name(""));
  for (const char* code : {"../x", "A/B", "A.B", "A B", "*"}) EXPECT_FALSE(fit_for_file_name(code)) << code;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A document dropped after part of it was written (a check failed, the
// database failed) leaves the earlier file as it was and no temporary file;
// one finished replaces it with exactly the chunks written.
TEST(DocumentFile, WholeOrNotAtAll) {
  char pattern[] = "/tmp/respbuild-test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern, path = dir / "XN.VLT1.20040531T000000.xml";
  std::ofstream(path) << "earlier document";
  {
    DocumentFile dropped(path.string());
    dropped.write(std::string(1 << 20, 'x'));
    dropped.write("<Channel>");
  }
  EXPECT_EQ(file_text(path), "earlier document");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{path.filename()});

  DocumentFile finished(path.string());
  finished.write("<?xml");
  finished.write(" version=\"1.0\"?>\n");
  EXPECT_EQ(finished.finish(), std::nullopt);
  EXPECT_EQ(file_text(path), "<?xml version=\"1.0\"?>\n");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{path.filename()});
  std::filesystem::remove_all(dir);
}

TEST(ChannelCodes, ListsWithWildcardsAsFdsnServicesTakeThem) {
  struct Case {
    const char* list;
    const char* code;
    bool matches;
  };
  const Case cases[] = {
      {"", "LKI", true},         {"BHZ", "BHZ", true},     {"BHZ", "BHN", false},  {"BH?", "BHN", true},
      {"BH?", "BH", false},      {"HH?,BH?,LH?", "LHE", true}, {"HH?,BH?,LH?", "LKI", false},
      {"*", "LKI", true},        {"B*Z", "BZ", true},      {"B*Z", "BHHZ", true},  {"B*Z", "BHN", false},
      {"E*", "EHZ", true},       {"?K?", "LKI", true},     {"LK", "LKI", false},
  };
  for (const Case& c : cases) EXPECT_EQ(channel_codes_match(c.list, c.code), c.matches) << c.list << " " << c.code;
  EXPECT_EQ(channel_codes_file_part("HH?,BH?,L*"), "HH_-BH_-L_");
}

TEST(Arguments, ReadLikeTheEpochDriver) {
  struct Case {
    std::vector<std::string> words;
    const char* problem;  // nullptr: accepted
  };
  const Case cases[] = {
      {{"abc.xx:bhz", "1995/01/01", "00:00:00"}, nullptr},
      {{"--check", "abc.xx", "1996/02/29", "23:59:59"}, nullptr},
      {{"-o", "out.xml", "abc.xx", "1995/01/01", "00:00:00"}, nullptr},
      {{"abc", "1995/01/01", "00:00:00"}, "network code missing in abc"},
      {{".xx", "1995/01/01", "00:00:00"}, "station code missing in .xx"},
      {{"abc:bhz.xx", "1995/01/01", "00:00:00"}, "network code missing in abc:bhz.xx"},
      {{"abcdefg.xx", "1995/01/01", "00:00:00"}, "station code abcdefg is longer than 6 characters"},
      {{"abc.xxxxxxxxx", "1995/01/01", "00:00:00"}, "network code xxxxxxxxx is longer than 8 characters"},
      {{"abc.xx:", "1995/01/01", "00:00:00"}, "channel code missing after the colon in abc.xx:"},
      {{"vlt1.xn:hh?,bh?,LH*", "1995/01/01", "00:00:00"}, nullptr},
      {{"abc.xx:bhz,", "1995/01/01", "00:00:00"}, "channel code missing in the list BHZ,"},
      {{"abc.xx:bh.z", "1995/01/01", "00:00:00"},
       "channel code BH.Z holds .: codes are letters and digits, with the wildcards ? and *"},
      {{"abc.xx", "1995/02/29", "00:00:00"}, "1995/02/29 is not a date YYYY/MM/DD"},
      {{"abc.xx", "1995-01-01", "00:00:00"}, "1995-01-01 is not a date YYYY/MM/DD"},
      {{"abc.xx", "1995/01/01", "24:00:00"}, "24:00:00 is not a time HH:MM:SS"},
      {{"abc.xx", "1995/01/01"}, "three arguments are needed: sta.net[:chan] YYYY/MM/DD HH:MM:SS"},
      {{"--bogus", "abc.xx", "1995/01/01", "00:00:00"}, "unknown option --bogus"},
      {{"abc.xx", "1995/01/01", "00:00:00", "-o"}, "-o needs a file name"},
      {{"--check", "-o", "x", "abc.xx", "1995/01/01", "00:00:00"},
       "--check writes no document; --output does not go with it"},
  };
  for (const Case& c : cases) {
    Arguments a;
    auto problem = parse_arguments(c.words, a);
    if (c.problem)
      EXPECT_EQ(problem.value_or("accepted"), c.problem);
    else
      EXPECT_FALSE(problem) << *problem;
  }
  Arguments a;
  ASSERT_FALSE(parse_arguments({"abc.xx:bhz", "1995/01/01", "00:00:00"}, a));
  EXPECT_EQ(a.sta, "ABC");
  EXPECT_EQ(a.net, "XX");
  EXPECT_EQ(a.seedchan, "BHZ");
  EXPECT_EQ(a.instant, "1995/01/01 00:00:00");
}

// A delay of D seconds turns the phase by -360 f D degrees: many turns
// below the Nyquist frequency of a long-period channel's filters, and more
// than half a turn between neighbouring frequencies near its top.
TEST(Curves, PhaseOfADelayUnwrappedOverManyTurns) {
  const double delay = 60;
  const std::vector<double> f = curve_frequencies(0.0083, 0.02, 0.5);
  const auto response = [&](double hz) { return std::polar(1.0, -2 * pi * hz * delay); };
  std::vector<Complex> values;
  for (double hz : f) values.push_back(response(hz));
  const std::vector<double> phase = unwrapped_phase(response, f, values, delay);
  ASSERT_EQ(phase.size(), f.size());
  for (std::size_t i = 0; i < f.size(); ++i) ASSERT_NEAR(phase[i], -360 * f[i] * delay, 1e-6) << f[i];
  EXPECT_LT(phase.back(), -10000);
}

TEST(Curves, FrequenciesFromADecadeBelowTheCornerToTheNyquistFrequency) {
  const std::vector<double> f = curve_frequencies(0.0083, 0.02, 0.5);
  EXPECT_DOUBLE_EQ(f.front(), 1e-4);
  EXPECT_EQ(f.back(), 0.5);
  EXPECT_GE(f.size(), 200u);
  EXPECT_TRUE(std::is_sorted(f.begin(), f.end()));
  EXPECT_NE(std::find(f.begin(), f.end(), 0.02), f.end());
  // A sensor flat to above the Nyquist frequency: below the sensitivity frequency.
  EXPECT_DOUBLE_EQ(curve_frequencies(60, 1, 20).front(), 0.1);
}

// A velocity sensor (two zeros at 0), a filter-amplifier of gain 10, the A/D
// and a FIR that delays by one sample at 40 Hz.
ChannelResponse fixture_channel() {
  Stage sensor;
  sensor.group = StageGroup::sensor;
  sensor.zeros = {{computed(0), computed(0)}, {computed(0), computed(0)}};
  sensor.poles = {{computed(-0.037), computed(0.037)}, {computed(-0.037), computed(-0.037)}};
  sensor.normalization_factor = computed(1 / std::abs(laplace_response(roots_of(sensor), 1)));
  Stage filamp;
  filamp.group = StageGroup::analog;
  Stage digitizer;
  digitizer.kind = StageKind::coefficients;
  Stage fir;
  fir.kind = StageKind::fir;
  fir.fir_coefficients = {computed(0), computed(1)};
  fir.fir_input_rate = 40;
  Response response;
  const double gains[] = {1500, 10, 400000, 1};
  for (Stage* s : {&sensor, &filamp, &digitizer, &fir}) {
    s->gain = computed(gains[response.stages.size()]);
    s->gain_frequency = computed(1);
    response.stages.push_back(*s);
  }
  response.sensitivity = Sensitivity{computed(6e9), computed(1), "M/S", "COUNTS"};
  return {response, {}, {}};
}

TEST(Curves, EachGroupOfStagesAndTheWholeChain) {
  ChannelRow row;
  row.samprate = 40;
  const Curves curves = response_curves(row, fixture_channel());
  const std::vector<double>& f = curves.frequencies;
  ASSERT_EQ(f.front(), 1e-4);
  ASSERT_EQ(f.back(), 20);
  const std::size_t at_1hz = static_cast<std::size_t>(std::find(f.begin(), f.end(), 1.0) - f.begin());
  ASSERT_LT(at_1hz, f.size());
  struct Expected {
    const char* name;
    std::size_t first, last;
    double at_1hz;
  };
  const Expected expected[] = {
      {"chain", 1, 4, 6e9}, {"sensor", 1, 1, 1500}, {"analog", 2, 2, 10}, {"digital", 3, 4, 400000}};
  ASSERT_EQ(curves.groups.size(), std::size(expected));
  for (std::size_t k = 0; k < curves.groups.size(); ++k) {
    const CurveGroup& g = curves.groups[k];
    EXPECT_EQ(g.name, expected[k].name);
    EXPECT_EQ(g.first, expected[k].first) << g.name;
    EXPECT_EQ(g.last, expected[k].last) << g.name;
    EXPECT_NEAR(g.amplitude[at_1hz] / expected[k].at_1hz, 1, 1e-12) << g.name;
    EXPECT_NEAR(g.normalised[at_1hz], 1, 1e-12) << g.name;
    EXPECT_NEAR(g.normalised.back(), g.amplitude.back() / expected[k].at_1hz, 1e-12) << g.name;
  }
  const CurveGroup &chain = curves.groups[0], &sensor = curves.groups[1], &digital = curves.groups[3];
  // Two zeros at 0: half a turn well below the corner, the amplitude
  // falling with the square of the frequency.
  EXPECT_NEAR(std::abs(sensor.phase.front()), 180, 2);
  EXPECT_NEAR(sensor.amplitude[0] / sensor.amplitude[1], std::pow(f[0] / f[1], 2), 1e-3);
  // One sample at 40 Hz: a quarter turn behind at 10 Hz, half a turn at 20 Hz.
  EXPECT_NEAR(digital.phase.back(), -180, 1e-6);
  for (std::size_t i = 0; i < f.size(); ++i)
    ASSERT_NEAR(chain.phase[i], sensor.phase[i] + digital.phase[i] - 360 * std::round(sensor.phase[0] / 360), 1e-9);
}

TEST(Curves, NoneWithoutAFrequencyResponse) {
  ChannelRow row;
  row.samprate = 40;
  ChannelResponse polynomial = fixture_channel();
  polynomial.response->stages.front().kind = StageKind::polynomial;
  polynomial.response->sensitivity.reset();
  polynomial.response->instrument_polynomial = InstrumentPolynomial{};
  ChannelRow unsampled;
  struct Case {
    ChannelResponse channel;
    const ChannelRow& row;
    const char* note;
  } cases[] = {
      {{}, row, "no response can be written for this channel; its findings say why"},
      {polynomial, row, "the channel's response is a polynomial, which has no frequency response"},
      {fixture_channel(), unsampled, "the channel has no sample rate, and so no Nyquist frequency to draw the curves to"},
  };
  for (const Case& c : cases) {
    const Curves curves = response_curves(c.row, c.channel);
    EXPECT_TRUE(curves.groups.empty()) << c.note;
    EXPECT_EQ(curves.note, c.note);
  }
}

TEST(Curves, JsonOfAChannel) {
  EpochRow epoch{"VLT1", "XN", 0, 0, 0, "", {"2004/05/31 00:00:00", std::string(open_end)}};
  ChannelRow row;
  row.seedchan = "BHZ";
  row.location = "  ";
  row.samprate = 40;
  const std::string json = curves_json(epoch, row, fixture_channel());
  for (const char* part : {"{\"network\": \"XN\", \"station\": \"VLT1\", \"location\": \"\", \"channel\": \"BHZ\",",
                           "\"start\": \"2004-05-31T00:00:00\", \"end\": null,", "\"sample_rate\": 40, \"nyquist\": 20,",
                           "\"input_units\": \"M/S\", \"output_units\": \"COUNTS\",",
                           "\"sensitivity\": {\"value\": 6e+09, \"frequency\": 1},", "\"frequencies\": [0.0001,",
                           "{\"name\": \"analog\", \"label\": \"Analog filters\", \"stages\": [2, 2],"})
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json.substr(0, 600);
  // A rate a 32-bit float holds inexactly: its Nyquist frequency is written
  // as the rate is, where it stands and at the end of the frequencies.
  row.samprate = 0.1f;
  const std::string slow = curves_json(epoch, row, fixture_channel());
  for (const char* part : {"\"sample_rate\": 0.1, \"nyquist\": 0.05,", ",0.05],\n"})
    EXPECT_NE(slow.find(part), std::string::npos) << part;
  EXPECT_EQ(curves_file_name("XN.VLT1.20040531T000000.xml"), "XN.VLT1.20040531T000000.curves.json");
  EXPECT_EQ(curves_file_name("out/doc"), "out/doc.curves.json");
}

}  // namespace
}  // namespace respbuild
