/*
 * Computes the amplitude and phase of a channel's response over frequency and writes them as JSON.
 * The stages are split into sensor, analog and digital groups; each is evaluated on one shared
 * frequency grid, and the whole chain is then combined from the group curves. Phase is followed
 * from point to point rather than taken as a principal value, so long filter delays do not show as
 * jumps. A channel that cannot be drawn yields a note instead of curves. The file writer emits its
 * opening text on construction, then one object per channel, and needs the finishing call to close
 * the JSON.
 */
#include "curves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "text.h"

namespace respbuild {
namespace {

using respdb::text_of;

constexpr std::size_t curve_points = 300;
// Halvings of a step of the phase that still turns by more than a quarter.
constexpr int phase_halvings = 12;
// Bounds the work between two neighbouring frequencies when the delay is very long.
constexpr std::size_t max_phase_steps = 100000;

double degrees(double radians) { return radians * 180 / std::numbers::pi; }

// `principal` moved by whole turns to within half a turn of `near`.
double nearest_turn(double principal, double near) { return principal + 360 * std::round((near - principal) / 360); }

// The phase at `to_hz`, where the response is `value`, followed from
// `from_hz` where it is `phase`.
double follow(const std::function<Complex(double)>& response, double from_hz, double phase, double to_hz,
              Complex value, int halvings) {
  // The principal phase jumps at half a turn: coming from 175, a principal value of -170 is taken
  // as 190, a step of 15 degrees and not of -345.
  const double next = nearest_turn(degrees(std::arg(value)), phase);
  // Written as a negated comparison so that a phase that is not a number returns at once instead
  // of being halved to the full depth.
  if (!(std::abs(next - phase) > 90) || halvings == 0) return next;
  const double middle = (from_hz + to_hz) / 2;
  // The first half must be followed before the second, because its end phase is the start for the
  // second.
  const double at_middle = follow(response, from_hz, phase, middle, response(middle), halvings - 1);
  return follow(response, middle, at_middle, to_hz, value, halvings - 1);
}

}  // namespace

// Ascending frequencies, evenly spaced in the logarithm, up to and including the Nyquist
// frequency, which must be finite and above 0. The start is a power of ten between one and two
// decades below the lowest frequency of interest: for a corner at 0.00833 Hz the logarithm is
// about -2.08, less 1 is -3.08, rounded down -4, so the curve begins at 0.0001 Hz.
std::vector<double> curve_frequencies(double lowest_corner_hz, double sensitivity_hz, double nyquist_hz) {
  double lowest = nyquist_hz;
  // A corner of 0 means there is none; it and anything at or above Nyquist are passed over,
  // leaving Nyquist itself as the fallback.
  for (double f : {lowest_corner_hz, sensitivity_hz})
    if (f > 0 && f < lowest) lowest = f;
  const double first = std::pow(10.0, std::floor(std::log10(lowest) - 1));
  std::vector<double> frequencies;
  const double span = std::log10(nyquist_hz / first);
  for (std::size_t k = 0; k + 1 < curve_points; ++k)
    frequencies.push_back(first * std::pow(10.0, span * static_cast<double>(k) / (curve_points - 1)));
  // Appended as given, not computed through the power, so that rounding cannot move it and it can
  // later be recognised by equality.
  frequencies.push_back(nyquist_hz);
  // Being strictly below Nyquist, the last element, the search cannot reach the end, so reading
  // its result is valid. The list then holds 300 points, or 301 when the sensitivity frequency was
  // not yet among them.
  if (sensitivity_hz > first && sensitivity_hz < nyquist_hz) {
    const auto at = std::lower_bound(frequencies.begin(), frequencies.end(), sensitivity_hz);
    if (*at != sensitivity_hz) frequencies.insert(at, sensitivity_hz);
  }
  return frequencies;
}

// One phase in degrees per frequency, not limited to half a turn. The frequencies must ascend, and
// each value must be the response at the frequency of the same index.
std::vector<double> unwrapped_phase(const std::function<Complex(double)>& response,
                                    const std::vector<double>& frequencies, const std::vector<Complex>& values,
                                    double delay_seconds) {
  std::vector<double> phase;
  if (frequencies.empty()) return phase;
  phase.push_back(degrees(std::arg(values.front())));
  // Where the response is not finite the phase is not either; it is
  // followed on from the last frequency where it was.
  double from_hz = frequencies.front(), last = phase.back();
  for (std::size_t i = 1; i < frequencies.size(); ++i) {
    const double to_hz = frequencies[i];
    // A delay of D seconds turns the phase by 360 D degrees per Hz.
    const double turns = 4 * (to_hz - from_hz) * delay_seconds;
    // One step per quarter turn that the delay can cause: 2 s over a gap of 0.3 Hz gives 2.4, so 3
    // steps of 72 degrees each. Without them a whole turn between two points would go unseen,
    // since the principal phases at both ends would look alike.
    const std::size_t steps =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::ceil(std::max(turns, 1.0))), 1, max_phase_steps);
    double at = from_hz, p = last;
    for (std::size_t k = 1; k <= steps; ++k) {
      // The last step lands on the grid frequency itself, so the value already computed there can
      // be used.
      const double next_hz = k == steps ? to_hz : from_hz + (to_hz - from_hz) * static_cast<double>(k) / steps;
      p = follow(response, at, p, next_hz, k == steps ? values[i] : response(next_hz), phase_halvings);
      at = next_hz;
    }
    // A phase that is not finite is still stored, to keep the indexes aligned, but the starting
    // point stays behind, so the next interval spans the gap.
    phase.push_back(p);
    if (std::isfinite(p)) {
      from_hz = to_hz;
      last = p;
    }
  }
  return phase;
}

namespace {

// The lowest corner of a stage: the smallest modulus of its poles and zeros
// other than 0, in Hz; none for a stage without such.
double lowest_corner(const Stage& stage) {
  double lowest = 0;
  for (const auto* roots : {&stage.poles, &stage.zeros})
    for (const Root& r : *roots) {
      // The modulus is taken as radians per second: a pole at -0.037 ± 0.037i has modulus 0.0523,
      // which is 0.00833 Hz.
      const double hz = std::abs(Complex(r.real.value, r.imaginary.value)) / (2 * std::numbers::pi);
      if (hz > 0 && (lowest == 0 || hz < lowest)) lowest = hz;
    }
  return lowest;
}

// The stages' response with their gains: output units per input unit; not
// a number where a stage's response is 0 at its gain frequency.
class GroupResponse {
 public:
  explicit GroupResponse(const std::vector<const Stage*>& stages) {
    for (const Stage* stage : stages) stages_.emplace_back(*stage);
  }
  Complex operator()(double frequency_hz) const {
    Complex product(1, 0);
    for (const GainedStage& stage : stages_) {
      // One undefined stage makes the whole product not a number, which the JSON shows as null.
      if (!stage.defined()) return {NAN, NAN};
      product *= stage.at(frequency_hz);
    }
    return product;
  }
  // The stages act one after the other, so their delays add up.
  double longest_delay() const {
    double seconds = 0;
    for (const GainedStage& stage : stages_) seconds += stage.longest_delay();
    return seconds;
  }

 private:
  std::vector<GainedStage> stages_;
};

// Stage numbers count from 1 and the last is included, hence the index less one.
CurveGroup group_curves(const std::string& name, const std::string& label, const std::vector<Stage>& all,
                        std::size_t first, std::size_t last, const std::vector<double>& frequencies,
                        double sensitivity_hz) {
  CurveGroup group{name, label, first, last, {}, {}, {}};
  std::vector<const Stage*> stages;
  for (std::size_t n = first; n <= last; ++n) stages.push_back(&all[n - 1]);
  const GroupResponse response(stages);
  // Evaluated on its own, because the sensitivity frequency need not lie on the grid, for example
  // when it is above Nyquist. The normalised curve is 1 there; if the amplitude is 0, the
  // quotients are not finite and become null.
  const double at_sensitivity = std::abs(response(sensitivity_hz));
  std::vector<Complex> values;
  for (double f : frequencies) {
    values.push_back(response(f));
    group.amplitude.push_back(std::abs(values.back()));
    group.normalised.push_back(group.amplitude.back() / at_sensitivity);
  }
  group.phase = unwrapped_phase(response, frequencies, values, response.longest_delay());
  return group;
}

// The whole chain from its groups: amplitudes multiply, unwrapped phases
// add, taken by whole turns to start at the principal phase of the chain.
CurveGroup chain_curves(const std::vector<CurveGroup>& groups, const std::vector<Stage>& all, double sensitivity_hz,
                        const std::vector<double>& frequencies) {
  CurveGroup chain{"chain", "Whole chain", 1, all.size(), {}, {}, {}};
  const std::size_t points = frequencies.size();
  chain.amplitude.assign(points, 1);
  chain.phase.assign(points, 0);
  // The groups must share this frequency grid and between them hold each stage once, or the
  // product would not be the chain's.
  for (const CurveGroup& g : groups)
    for (std::size_t i = 0; i < points; ++i) {
      chain.amplitude[i] *= g.amplitude[i];
      chain.phase[i] += g.phase[i];
    }
  std::vector<const Stage*> stages;
  for (const Stage& stage : all) stages.push_back(&stage);
  const GroupResponse response(stages);
  const double at_sensitivity = std::abs(response(sensitivity_hz));
  double turns = 0;
  if (points) {
    const double principal = degrees(std::arg(response(frequencies.front())));
    // Three groups may each start anywhere within half a turn, so their sum can be off by whole
    // turns: a sum of 390 with a principal phase of 30 takes 360 off every point, which keeps the
    // curve's shape.
    turns = 360 * std::round((chain.phase.front() - principal) / 360);
  }
  for (std::size_t i = 0; i < points; ++i) {
    chain.phase[i] -= turns;
    chain.normalised.push_back(chain.amplitude[i] / at_sensitivity);
  }
  return chain;
}

}  // namespace

Curves response_curves(const ChannelRow& row, const ChannelResponse& channel) {
  Curves curves;
  if (!channel.response) {
    curves.note = "no response can be written for this channel; its findings say why";
    return curves;
  }
  const Response& response = *channel.response;
  // The order matters: the sensitivity is read below only because it was tested here, and the
  // first stage is looked at only once the list is known not to be empty.
  if (response.instrument_polynomial || !response.sensitivity || response.stages.empty() ||
      response.stages.front().kind == StageKind::polynomial) {
    curves.note = "the channel's response is a polynomial, which has no frequency response";
    return curves;
  }
  const double nyquist = row.samprate / 2.0;
  // The negated test also catches a rate that is not a number; the logarithms of the frequency
  // grid need a positive, finite limit.
  if (!(nyquist > 0) || !std::isfinite(nyquist)) {
    curves.note = "the channel has no sample rate, and so no Nyquist frequency to draw the curves to";
    return curves;
  }
  const double fs = response.sensitivity->frequency.value;
  const std::vector<Stage>& stages = response.stages;
  curves.frequencies = curve_frequencies(lowest_corner(stages.front()), fs, nyquist);

  const struct {
    StageGroup group;
    const char *name, *label;
  } kinds[] = {{StageGroup::sensor, "sensor", "Sensor"},
               {StageGroup::analog, "analog", "Analog filters"},
               {StageGroup::digital, "digital", "Digitizer and digital filters"}};
  std::vector<CurveGroup> groups;
  for (const auto& kind : kinds) {
    // The assembly writes the groups in this order, each in one run of stages.
    std::size_t first = 0, last = 0;
    // With stages sensor, analog, analog, digital the analog group becomes 2 to 3. A first of 0
    // means that no stage belongs to the group, and it is then left out.
    for (std::size_t n = 1; n <= stages.size(); ++n)
      if (stages[n - 1].group == kind.group) {
        if (!first) first = n;
        last = n;
      }
    if (first) groups.push_back(group_curves(kind.name, kind.label, stages, first, last, curves.frequencies, fs));
  }
  // The chain goes first in the output and must be built before the loop below moves the groups'
  // contents away.
  curves.groups.push_back(chain_curves(groups, stages, fs, curves.frequencies));
  for (CurveGroup& g : groups) curves.groups.push_back(std::move(g));
  return curves;
}

namespace {

std::string json_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Bytes from 0x80 up pass unchanged, so the text has to be UTF-8 already. The cast below keeps
    // them from counting as negative, and so as control characters, where char is signed.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += text_of("\\u%04x", static_cast<unsigned>(c));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Ten significant digits; JSON has no infinity and no NaN: null.
std::string json_number(double value) { return std::isfinite(value) ? text_of("%.10g", value) : "null"; }

// A stored or computed value exactly as the document writes it.
std::string json_value(const Value& value) { return std::isfinite(value.value) ? number_text(value) : "null"; }

// Those of `exactly` that stand among the values as the document writes them.
std::string json_numbers(const std::vector<double>& values, const std::vector<Value>& exactly = {}) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    // Matched by equality, without tolerance: this works because the grid carries these
    // frequencies unrounded.
    const auto exact = std::find_if(exactly.begin(), exactly.end(), [&](const Value& v) { return v.value == values[i]; });
    out += exact != exactly.end() ? json_value(*exact) : json_number(values[i]);
  }
  return out + "]";
}

// 1995/01/01 00:00:00 -> "1995-01-01T00:00:00"; the open end is null.
std::string json_date(const std::string& date) {
  if (date == open_end) return "null";
  return json_text(iso_date(date));
}

}  // namespace

std::string curves_json(const EpochRow& epoch, const ChannelRow& row, const ChannelResponse& channel) {
  const Curves curves = response_curves(row, channel);
  const Response* response = channel.response ? &*channel.response : nullptr;
  // Fallback units, used when the response has neither a sensitivity nor an instrument polynomial,
  // or when there is no response at all.
  std::string input_units = row.unit_signal;
  std::string output_units = "COUNTS";
  if (response && response->sensitivity) {
    input_units = response->sensitivity->input_units;
    output_units = response->sensitivity->output_units;
  } else if (response && response->instrument_polynomial) {
    input_units = response->instrument_polynomial->input_units;
    output_units = response->instrument_polynomial->output_units;
  }
  // Half a 32-bit rate is one too: written as the rate is.
  const Value nyquist = stored(row.samprate / 2);
  std::string out = "{\"network\": " + json_text(epoch.net) + ", \"station\": " + json_text(epoch.sta) +
                    ", \"location\": " + json_text(location_code(row)) + ", \"channel\": " + json_text(row.seedchan) +
                    ",\n \"start\": " + json_date(epoch.period.ondate) + ", \"end\": " + json_date(epoch.period.offdate) +
                    ",\n \"sample_rate\": " + json_value(stored(row.samprate)) +
                    ", \"nyquist\": " + json_value(nyquist) + ",\n \"input_units\": " +
                    json_text(input_units) + ", \"output_units\": " + json_text(output_units) + ",\n \"sensitivity\": ";
  if (response && response->sensitivity)
    out += "{\"value\": " + json_value(response->sensitivity->value) +
           ", \"frequency\": " + json_value(response->sensitivity->frequency) + "}";
  else
    out += "null";
  out += ",\n \"findings\": [";
  for (std::size_t i = 0; i < channel.findings.size(); ++i)
    out += (i ? ", " : "") + json_text(channel.findings[i].check + ": " + channel.findings[i].message);
  out += "]";
  // With a note the frequencies and groups that follow are empty arrays, but still present.
  if (!curves.note.empty()) out += ",\n \"note\": " + json_text(curves.note);
  // The Nyquist and sensitivity frequencies among them as they are written above.
  std::vector<Value> exactly{nyquist};
  if (response && response->sensitivity) exactly.push_back(response->sensitivity->frequency);
  out += ",\n \"frequencies\": " + json_numbers(curves.frequencies, exactly) + ",\n \"groups\": [";
  for (std::size_t i = 0; i < curves.groups.size(); ++i) {
    const CurveGroup& g = curves.groups[i];
    out += std::string(i ? "," : "") + "\n  {\"name\": " + json_text(g.name) + ", \"label\": " + json_text(g.label) +
           ", \"stages\": [" + std::to_string(g.first) + ", " + std::to_string(g.last) + "],\n   \"amplitude\": " +
           json_numbers(g.amplitude) + ",\n   \"normalised\": " + json_numbers(g.normalised) +
           ",\n   \"phase\": " + json_numbers(g.phase) + "}";
  }
  return out + "]}";
}

std::string curves_file_name(const std::string& document_path) {
  const std::string_view suffix = ".xml";
  std::string name = document_path;
  // Only a lower-case ending with something before it is replaced: a.xml gives a.curves.json,
  // while a name without it just gets the new ending added.
  if (name.size() > suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  return name + ".curves.json";
}

CurvesFile::CurvesFile(const EpochRow& epoch, DocumentSink sink) : epoch_(epoch), sink_(std::move(sink)) {
  sink_("{\"network\": " + json_text(epoch.net) + ", \"station\": " + json_text(epoch.sta) +
        ", \"start\": " + json_date(epoch.period.ondate) + ", \"end\": " + json_date(epoch.period.offdate) +
        ",\n\"channels\": [\n");
}

void CurvesFile::add_channel(const ChannelRow& row, const ChannelResponse& response) {
  // The comma goes before each channel but the first, so none is left trailing whenever the list
  // ends.
  sink_((channels_++ ? ",\n" : "") + curves_json(epoch_, row, response));
}

// To be called once, after the last channel; until then the text written is not complete JSON.
// With no channels the array is empty but valid.
void CurvesFile::finish() { sink_("\n]}\n"); }

}  // namespace respbuild
