#include "assemble.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "text.h"

namespace respbuild {
namespace {

using respdb::text_of;

const std::map<char, const char*> channel_types = {
    {'T', "TRIGGERED"}, {'C', "CONTINUOUS"}, {'H', "HEALTH"},       {'G', "GEOPHYSICAL"},
    {'W', "WEATHER"},   {'F', "FLAG"},       {'S', "SYNTHESIZED"},  {'I', "INPUT"},
    {'E', "EXPERIMENTAL"}, {'M', "MAINTENANCE"}, {'B', "BEAM"}};

// The SEED letters and the initials of the words.
const std::map<std::string, std::string> fir_symmetries = {{"A", "NONE"}, {"N", "NONE"}, {"B", "ODD"},
                                                           {"O", "ODD"},  {"C", "EVEN"}, {"E", "EVEN"}};

bool is_analog(const StageRow& row) { return row.resp_type == "H" || row.resp_type == "L" || row.resp_type == "Z"; }

std::string g(double v) { return text_of("%g", v); }

bool rates_differ(double a, double b) { return std::abs(a - b) > rate_limit_relative * std::abs(b); }

// A decimation factor as a whole number of 1 or more, or nothing: an output
// rate of 0 makes it infinite, two of them NaN, and neither may reach the
// conversion to an integer (a value it cannot hold is undefined there).
std::optional<long> whole_factor(double factor) {
  const double whole = std::round(factor);
  const bool fits = std::isfinite(whole) && whole >= 1 && whole <= static_cast<double>(1L << 52);
  if (!fits || !(std::abs(factor - whole) <= rate_limit_relative * whole)) return std::nullopt;
  return static_cast<long>(whole);
}

class Assembly {
 public:
  Assembly(const ChannelDescription& channel, const Period& epoch) : channel_(channel), epoch_(epoch) {}

  ChannelResponse run() {
    read_types();
    const Chain& chain = channel_.chain;
    check_equipment_dates();
    if (!chain.missing.empty()) {
      finding("chain", chain.missing);
      return std::move(result_);
    }
    add_sensor();
    if (chain.filamp) add_filamp();
    add_digitizer();
    for (const FilterRow& filter : chain.sequence->filters) add_filter(filter);
    check_sequence_gain();
    check_units();
    check_rates();
    if (writable_) add_sensitivity();
    if (writable_) result_.response = std::move(response_);
    return std::move(result_);
  }

 private:
  void finding(const std::string& check, const std::string& message) { result_.findings.push_back({check, message}); }
  // A fault that keeps the channel from carrying a response; the checks go on.
  void refuse(const std::string& check, const std::string& message) {
    finding(check, message);
    writable_ = false;
  }
  int next_number() const { return static_cast<int>(response_.stages.size()) + 1; }
  float samprate() const { return channel_.row.samprate; }

  void read_types() {
    for (char letter : channel_.row.flags) {
      auto type = channel_types.find(letter);
      if (type == channel_types.end())
        finding("flags", text_of("flag letter %c is not a channel type; it is left out", letter));
      else
        result_.types.push_back(type->second);
    }
  }

  void check_period(const char* what, const std::string& serial, const Period& own) {
    if (own.ondate <= epoch_.ondate && own.offdate >= epoch_.offdate) return;
    finding("equipment-dates", text_of("%s %s is valid %s to %s, which does not cover the epoch %s to %s", what,
                                       serial.c_str(), own.ondate.c_str(), own.offdate.c_str(),
                                       epoch_.ondate.c_str(), epoch_.offdate.c_str()));
  }

  void check_equipment_dates() {
    const Chain& chain = channel_.chain;
    if (chain.sensor) check_period("sensor", chain.sensor->serial_nb, chain.sensor->period);
    if (chain.filamp) check_period("filter-amplifier", chain.filamp->serial_nb, chain.filamp->period);
    if (chain.datalogger) check_period("datalogger", chain.datalogger->serial_nb, chain.datalogger->period);
  }

  bool details_present(const std::vector<StageRow>& rows, const std::string& owner) {
    bool all = true;
    for (const StageRow& row : rows) {
      if (row.detail_found) continue;
      refuse("chain", text_of("%s: stage %d (type %s) has no detail row %d", owner.c_str(), row.resp_nb,
                              row.resp_type.c_str(), row.resp_id));
      all = false;
    }
    return all;
  }

  // One PolesZeros stage from analog stages (HP, LP, pole-zero), with modulus
  // 1 at `frequency`.
  Stage poles_zeros(const std::vector<const StageRow*>& rows, const std::string& owner, Value frequency) {
    Stage stage;
    stage.kind = StageKind::poles_zeros;
    stage.normalization_frequency = frequency;
    for (const StageRow* row : rows) {
      if (row->resp_type == "Z") {
        for (const PoleZeroRow& pz : row->poles_zeros)
          (pz.type == "Z" ? stage.zeros : stage.poles).push_back({stored(pz.r_value), stored(pz.i_value)});
        continue;
      }
      const char* word = row->resp_type == "H" ? "HP" : "LP";
      if (row->nb_pole <= 0) {
        refuse("chain", text_of("%s: stage %d, %s order %d", owner.c_str(), row->resp_nb, word, row->nb_pole));
        continue;
      }
      Roots roots = corner_filter_roots(row->resp_type == "H" ? CornerKind::high_pass : CornerKind::low_pass,
                                        row->nb_pole, row->corner_freq, row->damping_value);
      for (const Complex& z : roots.zeros) stage.zeros.push_back({computed(z.real()), computed(z.imag())});
      for (const Complex& p : roots.poles) stage.poles.push_back({computed(p.real()), computed(p.imag())});
      if (!stage.description.empty()) stage.description += ", ";
      stage.description += row->filter_type;
    }
    if (auto a0 = normalization_factor(roots_of(stage), frequency.value))
      stage.normalization_factor = computed(*a0);
    else
      refuse("sensitivity", text_of("stage %d: the response is 0 at the normalization frequency %s Hz, so A0 "
                                    "cannot be computed",
                                    next_number(), g(frequency.value).c_str()));
    return stage;
  }

  void add(Stage stage, Value gain, Value frequency) {
    stage.gain = gain;
    stage.gain_frequency = frequency;
    response_.stages.push_back(std::move(stage));
  }

  void add_sensor() {
    const SensorLink& sensor = *channel_.chain.sensor;
    const std::string owner = text_of("sensor %s component %d", sensor.serial_nb.c_str(), sensor.component_nb);
    if (!details_present(sensor.stages, owner)) return;
    std::vector<const StageRow*> analog, polynomials;
    for (const StageRow& row : sensor.stages) {
      if (is_analog(row))
        analog.push_back(&row);
      else if (row.resp_type == "P")
        polynomials.push_back(&row);
      else
        refuse("chain", text_of("%s: stage %d of type %s cannot stand in a sensor's response", owner.c_str(),
                                row.resp_nb, row.resp_type.c_str()));
    }
    const bool any = !sensor.stages.empty();
    const std::string in = any ? sensor.stages.front().unit_in : channel_.row.unit_signal;
    const std::string out = any ? sensor.stages.front().unit_out : "V";
    if (!polynomials.empty()) {
      if (!analog.empty() || polynomials.size() > 1)
        refuse("chain", text_of("%s: a polynomial stage cannot be written together with other stages", owner.c_str()));
      add_polynomial(*polynomials.front(), in, out);
      return;
    }
    Stage stage = poles_zeros(analog, owner, stored(sensor.frequency));
    stage.input_units = in;
    stage.output_units = out;
    add(std::move(stage), stored(sensor.sensitivity), stored(sensor.frequency));
  }

  void add_polynomial(const StageRow& row, const std::string& in, const std::string& out) {
    Stage stage;
    stage.kind = StageKind::polynomial;
    stage.input_units = in;
    stage.output_units = out;
    Polynomial& p = stage.polynomial;
    p.frequency_lower = computed(0);
    p.frequency_upper = stored(samprate() / 2);
    p.lower = stored(row.lower_bound);
    p.upper = stored(row.upper_bound);
    p.max_error = stored(row.max_error);
    for (float a : row.pn_values) p.coefficients.push_back(stored(a));
    if (p.coefficients.empty()) refuse("chain", text_of("polynomial %d has no coefficients", row.resp_id));
    response_.stages.push_back(std::move(stage));
  }

  void add_filamp() {
    const FilampLink& filamp = *channel_.chain.filamp;
    const std::string owner = text_of("filter-amplifier %s channel %d", filamp.serial_nb.c_str(), filamp.pchannel_nb);
    if (!details_present(filamp.stages, owner)) return;
    std::vector<const StageRow*> analog;
    for (const StageRow& row : filamp.stages) {
      if (is_analog(row))
        analog.push_back(&row);
      else
        refuse("chain", text_of("%s: stage %d of type %s cannot stand in a filter-amplifier's response",
                                owner.c_str(), row.resp_nb, row.resp_type.c_str()));
    }
    Stage stage = poles_zeros(analog, owner, stored(filamp.frequency));
    stage.input_units = filamp.stages.empty() ? "V" : filamp.stages.front().unit_in;
    stage.output_units = filamp.stages.empty() ? "V" : filamp.stages.front().unit_out;
    add(std::move(stage), stored(filamp.gain), stored(filamp.frequency));
  }

  Value sensitivity_frequency() const {
    if (channel_.row.rfrequency > 0) return stored(channel_.row.rfrequency);
    return stored(channel_.chain.sensor->frequency);
  }

  void add_digitizer() {
    const auto& filters = channel_.chain.sequence->filters;
    Stage stage;
    stage.kind = StageKind::coefficients;
    stage.input_units = "V";
    stage.output_units = "COUNTS";
    Decimation d;
    d.input_rate = stored(filters.empty() ? samprate() : filters.front().in_sp_rate);
    d.delay = d.correction = computed(0);
    stage.decimation = d;
    add(std::move(stage), stored(channel_.chain.datalogger->module_sensitivity), sensitivity_frequency());
  }

  Decimation decimation_of(const FilterRow& filter, bool last) {
    Decimation d;
    d.input_rate = stored(filter.in_sp_rate);
    d.delay = d.correction = computed(0);
    if (!last) return d;
    const double factor = static_cast<double>(filter.in_sp_rate) / filter.out_sp_rate;
    if (const std::optional<long> whole = whole_factor(factor)) {
      d.factor = *whole;
    } else {
      refuse("decimation", text_of("filter %d: factor %s (%s Hz / %s Hz) is not a whole number of 1 or more",
                                   filter.filter_nb, g(factor).c_str(), g(filter.in_sp_rate).c_str(),
                                   g(filter.out_sp_rate).c_str()));
    }
    d.offset = filter.offset;
    d.delay = stored(filter.delay);
    d.correction = stored(filter.correction);
    return d;
  }

  void add_filter(const FilterRow& filter) {
    const std::string owner = text_of("filter %d of sequence %s", filter.filter_nb,
                                      channel_.chain.sequence->name.c_str());
    const Value frequency = stored(filter.frequency);
    if (filter.stages.empty()) {
      Stage stage;
      stage.kind = StageKind::fir;
      stage.input_units = stage.output_units = "COUNTS";
      stage.fir_coefficients = {computed(1)};
      stage.fir_input_rate = filter.in_sp_rate;
      stage.decimation = decimation_of(filter, true);
      add(std::move(stage), stored(filter.gain), frequency);
      return;
    }
    if (!details_present(filter.stages, owner)) return;
    double product = 1;
    for (std::size_t i = 0; i < filter.stages.size(); ++i) {
      const StageRow& row = filter.stages[i];
      Stage stage;
      Value gain = computed(1);
      if (row.resp_type == "F") {
        stage = fir_stage(row, filter);
        gain = stored(row.fir_gain);
      } else if (is_analog(row)) {
        stage = poles_zeros({&row}, owner, frequency);
      } else {
        refuse("chain", text_of("%s: stage %d of type %s cannot stand in a filter", owner.c_str(), row.resp_nb,
                                row.resp_type.c_str()));
        continue;
      }
      stage.input_units = row.unit_in;
      stage.output_units = row.unit_out;
      stage.decimation = decimation_of(filter, i + 1 == filter.stages.size());
      product *= gain.value;
      add(std::move(stage), gain, frequency);
    }
    if (percent_apart(filter.gain, product) > gain_limit_percent)
      finding("sensitivity", text_of("%s: gain %s differs from the product of its stage gains %s by %.1f %% "
                                     "(limit %g %%)",
                                     owner.c_str(), g(filter.gain).c_str(), g(product).c_str(),
                                     percent_apart(filter.gain, product), gain_limit_percent));
  }

  Stage fir_stage(const StageRow& row, const FilterRow& filter) {
    Stage stage;
    stage.kind = StageKind::fir;
    stage.description = row.fir_name;
    stage.fir_input_rate = filter.in_sp_rate;
    auto symmetry = fir_symmetries.find(row.symmetry);
    if (symmetry == fir_symmetries.end())
      finding("fir-symmetry", text_of("FIR %s: symmetry letter \"%s\" is not one of A, B, C, N, O, E; written as NONE",
                                      row.fir_name.c_str(), row.symmetry.c_str()));
    else
      stage.symmetry = symmetry->second;
    std::vector<double> list;
    for (float c : row.fir_coefficients) {
      stage.fir_coefficients.push_back(stored(c));
      list.push_back(c);
    }
    if (stage.symmetry != "NONE" && list.size() >= 2 && std::equal(list.begin(), list.end(), list.rbegin()))
      finding("fir-symmetry", text_of("FIR %s is declared %s, but its stored list of %zu coefficients is itself "
                                      "symmetric: stored whole, it is doubled when expanded",
                                      row.fir_name.c_str(), stage.symmetry.c_str(), list.size()));
    double sum = 0;
    for (double c : expand_fir(list, symmetry_of(stage))) sum += c;
    if (std::abs(sum - 1) > fir_sum_limit)
      finding("fir-normalization", text_of("FIR %s: the coefficients sum to %s at 0 Hz, not 1 (limit %g)",
                                           row.fir_name.c_str(), g(sum).c_str(), fir_sum_limit));
    return stage;
  }

  void check_sequence_gain() {
    const FilterSequenceRow& sequence = *channel_.chain.sequence;
    if (!sequence.gain) return;
    double product = 1;
    for (const FilterRow& filter : sequence.filters) product *= filter.gain;
    const double apart = percent_apart(*sequence.gain, product);
    if (apart > gain_limit_percent)
      finding("sensitivity", text_of("filter sequence %s: gain %s differs from the product of its filter gains %s by "
                                     "%.1f %% (limit %g %%)",
                                     sequence.name.c_str(), g(*sequence.gain).c_str(), g(product).c_str(), apart,
                                     gain_limit_percent));
  }

  void check_units() {
    const auto& stages = response_.stages;
    if (stages.empty()) return;
    if (stages.front().input_units != channel_.row.unit_signal)
      finding("units", text_of("stage 1 takes %s, the channel's signal unit is %s", stages.front().input_units.c_str(),
                               channel_.row.unit_signal.c_str()));
    for (std::size_t i = 1; i < stages.size(); ++i)
      if (stages[i].input_units != stages[i - 1].output_units)
        finding("units", text_of("stage %zu takes %s, stage %zu gives %s", i + 1, stages[i].input_units.c_str(), i,
                                 stages[i - 1].output_units.c_str()));
    if (stages.back().output_units != "COUNTS")
      finding("units", text_of("the last stage gives %s, not COUNTS", stages.back().output_units.c_str()));
  }

  void check_rates() {
    const auto& filters = channel_.chain.sequence->filters;
    for (std::size_t i = 1; i < filters.size(); ++i)
      if (rates_differ(filters[i].in_sp_rate, filters[i - 1].out_sp_rate))
        finding("decimation", text_of("filter %d takes %s Hz, filter %d gives %s Hz", filters[i].filter_nb,
                                      g(filters[i].in_sp_rate).c_str(), filters[i - 1].filter_nb,
                                      g(filters[i - 1].out_sp_rate).c_str()));
    const double last = filters.empty() ? samprate() : filters.back().out_sp_rate;
    if (rates_differ(last, samprate()))
      finding("decimation", text_of("the last stage gives %s Hz, the channel records %s Hz (relative limit %g)",
                                    g(last).c_str(), g(samprate()).c_str(), rate_limit_relative));
  }

  void add_sensitivity() {
    auto& stages = response_.stages;
    if (stages.front().kind == StageKind::polynomial) {
      double gain = 1;
      for (std::size_t i = 1; i < stages.size(); ++i) gain *= stages[i].gain.value;
      InstrumentPolynomial instrument{stages.front().polynomial, stages.front().input_units, "COUNTS"};
      std::vector<double> a;
      for (const Value& v : instrument.polynomial.coefficients) a.push_back(v.value);
      const std::vector<double> scaled = scale_polynomial(a, gain);
      // The constant term is not scaled: it stays the stored value.
      for (std::size_t k = 1; k < scaled.size(); ++k) instrument.polynomial.coefficients[k] = computed(scaled[k]);
      response_.instrument_polynomial = std::move(instrument);
      return;
    }
    const Value fs = sensitivity_frequency();
    double carried = 1, plain = 1;
    for (std::size_t i = 0; i < stages.size(); ++i) {
      const double at_own = std::abs(stage_response(stages[i], stages[i].gain_frequency.value));
      const double at_fs = std::abs(stage_response(stages[i], fs.value));
      if (!(at_own > 0)) {
        refuse("sensitivity", text_of("stage %zu: the response is 0 at its gain frequency %s Hz", i + 1,
                                      g(stages[i].gain_frequency.value).c_str()));
        return;
      }
      carried *= stages[i].gain.value * at_fs / at_own;
      plain *= stages[i].gain.value;
    }
    response_.sensitivity = Sensitivity{computed(carried), fs, stages.front().input_units, stages.back().output_units};
    const double apart = percent_apart(carried, plain);
    if (apart > gain_limit_percent)
      finding("sensitivity", text_of("%s at %s Hz differs from the product of the stage gains %s by %.1f %% "
                                     "(limit %g %%)",
                                     g(carried).c_str(), g(fs.value).c_str(), g(plain).c_str(), apart,
                                     gain_limit_percent));
  }

  const ChannelDescription& channel_;
  const Period& epoch_;
  Response response_;
  ChannelResponse result_;
  bool writable_ = true;
};

}  // namespace

ChannelResponse assemble_response(const ChannelDescription& channel, const Period& epoch) {
  return Assembly(channel, epoch).run();
}

}  // namespace respbuild
