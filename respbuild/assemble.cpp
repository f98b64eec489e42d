/*
 * Builds the response of one channel, stage by stage, from the rows describing its sensor,
 * filter-amplifier, datalogger and digital filters, and gathers findings about whatever does not
 * fit together. Control runs through Assembly::run: types and equipment dates, then the stages in
 * signal order, then the checks that need the whole list, and last the overall sensitivity or
 * polynomial. The steps share a growing stage list, a result and one flag. A plain finding leaves
 * the response in place; a refusal clears the flag, and the result then carries findings but no
 * response.
 */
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

// The component types whose unit is known, and that unit.
const std::pair<const char*, const char*> motion_units[] = {
    {"VELOCITY", "M/S"}, {"ACCELERATION", "M/S**2"}, {"DISPLACEMENT", "M"}};

// The FDSN band codes: sample rates from (included) and to (excluded). An
// "about" rate (L about 1, V about 0.1, U about 0.01) is taken within a
// factor of 2. A, I and O, and the codes not listed, say nothing of the rate.
const std::map<char, std::pair<double, double>> band_rates = {
    {'F', {1000, 5000}}, {'G', {1000, 5000}}, {'D', {250, 1000}}, {'C', {250, 1000}}, {'E', {80, 250}},
    {'S', {10, 80}},     {'H', {80, 250}},    {'B', {10, 80}},    {'M', {1, 10}},     {'L', {0.5, 2}},
    {'V', {0.05, 0.2}},  {'U', {0.005, 0.02}}, {'R', {0.0001, 0.001}}, {'P', {0.00001, 0.0001}},
    {'T', {0.000001, 0.00001}}, {'Q', {0, 0.000001}}};

// The comparison is strict, so an angle exactly 5 degrees off still passes.
constexpr double orientation_limit_degrees = 5;

// These types can be turned into poles and zeros: H and L from a corner, order and damping, Z from
// its stored list. F and P are handled apart.
bool is_analog(const StageRow& row) { return row.resp_type == "H" || row.resp_type == "L" || row.resp_type == "Z"; }

std::string g(double v) { return text_of("%g", v); }

// The limit is relative to b, so the order of the arguments matters. With b at 0 any other a
// differs, while two zeros do not.
bool rates_differ(double a, double b) { return std::abs(a - b) > rate_limit_relative * std::abs(b); }

// A decimation factor as a whole number of 1 or more, or nothing: an output
// rate of 0 makes it infinite, two of them NaN, and neither may reach the
// conversion to an integer (a value it cannot hold is undefined there).
std::optional<long> whole_factor(double factor) {
  const double whole = std::round(factor);
  // A double holds every whole number up to 2 to the power 52 exactly, so the cast below loses
  // nothing. A factor of 200/50 gives 4 and passes; 0.4 rounds to 0 and is refused here.
  const bool fits = std::isfinite(whole) && whole >= 1 && whole <= static_cast<double>(1L << 52);
  if (!fits || !(std::abs(factor - whole) <= rate_limit_relative * whole)) return std::nullopt;
  return static_cast<long>(whole);
}

// Good for one run: run() moves the result out. It keeps references to the channel and the epoch,
// so both must outlive it.
class Assembly {
 public:
  Assembly(const ChannelDescription& channel, const Period& epoch) : channel_(channel), epoch_(epoch) {}

  ChannelResponse run() {
    read_types();
    const Chain& chain = channel_.chain;
    check_equipment_dates();
    // The later steps dereference the sensor, datalogger and sequence without testing them, so a
    // chain with something missing must stop here. The types and the date findings gathered so far
    // are still returned.
    if (!chain.missing.empty()) {
      finding("chain", chain.missing);
      return std::move(result_);
    }
    check_plausibility();
    add_sensor();
    if (chain.filamp) add_filamp();
    add_digitizer();
    for (const FilterRow& filter : chain.sequence->filters) add_filter(filter);
    // These three checks need the stages and filters in place, and run even after a refusal so
    // that one pass reports as much as possible.
    check_sequence_gain();
    check_units();
    check_rates();
    if (writable_) add_sensitivity();
    // The flag is tested a second time because add_sensitivity can itself refuse.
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
  // Number of the stage about to be added: with two stages in the list it gives 3. Messages that
  // use it must therefore be built before the stage is pushed.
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
    // The dates are compared as strings, which orders them rightly just as long as they share one
    // fixed-width, year-first form. Equal limits count as covering the epoch.
    if (own.ondate <= epoch_.ondate && own.offdate >= epoch_.offdate) return;
    finding("equipment-dates", text_of("%s %s is valid %s to %s, which does not cover the epoch %s to %s", what,
                                       serial.c_str(), own.ondate.c_str(), own.offdate.c_str(),
                                       epoch_.ondate.c_str(), epoch_.offdate.c_str()));
  }

  void check_equipment_dates() {
    const Chain& chain = channel_.chain;
    // Each part is tested because this runs before the check for a missing chain. The
    // filter-amplifier may be absent even from a complete one.
    if (chain.sensor) check_period("sensor", chain.sensor->serial_nb, chain.sensor->period);
    if (chain.filamp) check_period("filter-amplifier", chain.filamp->serial_nb, chain.filamp->period);
    if (chain.datalogger) check_period("datalogger", chain.datalogger->serial_nb, chain.datalogger->period);
  }

  // What a data centre checks before it takes a channel: a component type
  // that goes with the unit the sensor takes, a band code that goes with the
  // sample rate, an orientation code that goes with the azimuth and dip.
  void check_plausibility() {
    const SensorLink& sensor = *channel_.chain.sensor;
    // A sensor without stages has no input unit of its own, so the channel's signal unit stands
    // in, as in add_sensor.
    const std::string unit = sensor.stages.empty() ? channel_.row.unit_signal : sensor.stages.front().unit_in;
    // For each pair, type and unit must both match or both not match. VELOCITY with M/S**2 already
    // fails at the first pair, and the break keeps the second mismatch from being reported again.
    // A type and unit that are both outside the table pass.
    for (const auto& [type, type_unit] : motion_units)
      if ((sensor.component_type == type) != (unit == type_unit)) {
        finding("plausibility", text_of("component type %s with input unit %s (VELOCITY goes with M/S, "
                                        "ACCELERATION with M/S**2, DISPLACEMENT with M)",
                                        sensor.component_type.c_str(), unit.c_str()));
        break;
      }
    const std::string& code = channel_.row.seedchan;
    if (code.size() != 3) return;
    if (auto band = band_rates.find(code[0]); band != band_rates.end()) {
      const auto [low, high] = band->second;
      // The lower limit belongs to the band, the upper does not: 80 samples per second fits H but
      // not B. Written as a negated range so that a NaN rate is reported too.
      if (!(samprate() >= low && samprate() < high))
        finding("plausibility", text_of("band code %c with %s samples per second (%c: %s to below %s)", code[0],
                                        g(samprate()).c_str(), code[0], g(low).c_str(), g(high).c_str()));
    }
    check_orientation(code[2], sensor.azimuth, sensor.dip);
  }

  void check_orientation(char code, float azimuth, float dip) {
    // remainder brings the difference into -180 to 180, so an azimuth of 358 against 0 counts as 2
    // degrees off and not 358.
    const auto off = [](double angle, double expected) {
      return std::abs(std::remainder(angle - expected, 360.0)) > orientation_limit_degrees;
    };
    // Z accepts a dip of either sign. A code other than Z, N or E is not judged.
    const bool wrong = code == 'Z'   ? off(std::abs(dip), 90)
                       : code == 'N' ? off(dip, 0) || off(azimuth, 0)
                       : code == 'E' ? off(dip, 0) || off(azimuth, 90)
                                     : false;
    if (wrong)
      finding("plausibility", text_of("orientation code %c with azimuth %s and dip %s (%s, limit %g degrees)", code,
                                      g(azimuth).c_str(), g(dip).c_str(),
                                      code == 'Z' ? "Z: dip -90 or 90"
                                      : code == 'N' ? "N: azimuth 0, dip 0"
                                                    : "E: azimuth 90, dip 0",
                                      orientation_limit_degrees));
  }

  // Goes through all rows without stopping at the first gap, so each missing detail row gets its
  // own refusal. On false the callers add no stage for that owner.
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
    // Merges all rows given into one stage by joining their roots. An empty list is allowed and
    // gives a stage without poles or zeros, as for a sensor whose stages are not described.
    Stage stage;
    stage.kind = StageKind::poles_zeros;
    stage.normalization_frequency = frequency;
    for (const StageRow* row : rows) {
      if (row->resp_type == "Z") {
        // Any type other than Z is taken as a pole.
        for (const PoleZeroRow& pz : row->poles_zeros)
          (pz.type == "Z" ? stage.zeros : stage.poles).push_back({stored(pz.r_value), stored(pz.i_value)});
        continue;
      }
      const char* word = row->resp_type == "H" ? "HP" : "LP";
      // A refused row is skipped and the loop goes on, so faults in the remaining rows are found
      // as well. The stage is then incomplete, but the cleared flag keeps it from being returned.
      if (row->nb_pole <= 0) {
        refuse("chain", text_of("%s: stage %d, %s order %d", owner.c_str(), row->resp_nb, word, row->nb_pole));
        continue;
      }
      std::optional<Roots> roots =
          corner_filter_roots(row->resp_type == "H" ? CornerKind::high_pass : CornerKind::low_pass,
                              filter_family(row->filter_type), row->nb_pole, row->corner_freq, row->damping_value);
      if (!roots) {
        refuse("chain", text_of("%s: stage %d, %s order %d damping %s of type %s: only BUTTERWORTH and BESSEL "
                                "filters are built for an order above 2 or a damping of 0 or less",
                                owner.c_str(), row->resp_nb, word, row->nb_pole, g(row->damping_value).c_str(),
                                row->filter_type.c_str()));
        continue;
      }
      // Roots worked out from a corner go through computed(), those read from a pole-zero list
      // through stored(), so the two origins stay apart.
      for (const Complex& z : roots->zeros) stage.zeros.push_back({computed(z.real()), computed(z.imag())});
      for (const Complex& p : roots->poles) stage.poles.push_back({computed(p.real()), computed(p.imag())});
      if (!stage.description.empty()) stage.description += ", ";
      stage.description += row->filter_type;
    }
    // Done after the loop because the factor depends on all roots together. With modulus 1 at this
    // frequency, the stage's gain alone gives the level there.
    if (auto a0 = normalization_factor(roots_of(stage), frequency.value))
      stage.normalization_factor = computed(*a0);
    else
      refuse("sensitivity", text_of("stage %d: the response is 0 at the normalization frequency %s Hz, so A0 "
                                    "cannot be computed",
                                    next_number(), g(frequency.value).c_str()));
    return stage;
  }

  // `what` names the stage in a finding: its owner, and its filter.
  void add(Stage stage, Value gain, Value frequency, const std::string& what) {
    // The gain and its frequency must be set before place_gain, which reads both and may move the
    // frequency. The push comes last because the finding takes its stage number from the length of
    // the list.
    stage.gain = gain;
    stage.gain_frequency = frequency;
    place_gain(stage, what);
    response_.stages.push_back(std::move(stage));
  }

  // A stated gain holds where the stage passes the signal: the coefficients
  // or the poles and zeros give the shape, the gain the level of the pass
  // band. Stated elsewhere (a stop band, a transition band, at or above the
  // Nyquist frequency of a FIR's input), it is taken as the pass band's gain,
  // and the stage is written with its gain where that holds, so that every
  // reader of the document finds the same response.
  void place_gain(Stage& stage, const std::string& what) {
    const double f = stage.gain_frequency.value;
    double ratio = 1;
    bool above_nyquist = false;
    Value holds;
    if (stage.kind == StageKind::fir) {
      // A FIR's level is measured against its response at 0 Hz. If that is 0, as for coefficients
      // that cancel, or NaN, there is no level to compare with and the stage is left as stated.
      const double at_zero = std::abs(stage_response(stage, 0));
      if (!(at_zero > 0)) return;
      ratio = std::abs(stage_response(stage, f)) / at_zero;
      // The response of a FIR repeats with its input rate, so the ratio alone can mislead: for an
      // input of 200 Hz, the response at 200 Hz equals the one at 0 Hz. Hence a gain stated at 100
      // Hz or above is moved whatever its ratio.
      above_nyquist = f >= stage.fir_input_rate / 2;
      if (!above_nyquist && in_pass_band(ratio, gain_limit_percent)) return;
      holds = computed(0);
    } else if (stage.kind == StageKind::poles_zeros) {
      const Roots roots = roots_of(stage);
      const std::optional<PassBand> band = pole_zero_pass_band(roots);
      const double at_f = std::abs(laplace_response(roots, f));
      // A stage that gives nothing where it is normalized is reported as such.
      if (!band || !(at_f > 0) || !std::isfinite(at_f)) return;
      ratio = at_f / band->level;
      if (in_pass_band(ratio, gain_limit_percent)) return;
      holds = computed(band->frequency_hz);
      // A0 and the normalization frequency move together with the gain frequency, so that the
      // modulus is 1 exactly where the gain now holds. Changing one without the others would alter
      // the level of the stage.
      stage.normalization_factor = computed(1 / std::abs(laplace_response(roots, band->frequency_hz)));
      stage.normalization_frequency = holds;
    } else {
      // The remaining kinds have no frequency shape to judge here; the A/D stage comes this way.
      return;
    }
    const std::string where =
        above_nyquist ? text_of(", at or above the Nyquist frequency %s Hz of its input", g(stage.fir_input_rate / 2).c_str())
                      : text_of(" (limit %g %%)", gain_limit_percent);
    finding("sensitivity", text_of("stage %d (%s): gain %s stated at %s Hz, where the response is %s of its pass-band "
                                   "level%s; taken as the gain at %s Hz",
                                   next_number(), what.c_str(), g(stage.gain.value).c_str(), g(f).c_str(),
                                   g(ratio).c_str(), where.c_str(), g(holds.value).c_str()));
    // Just the frequency changes, the gain value stays as stored. It is set last because the
    // finding above still prints the old one.
    stage.gain_frequency = holds;
  }

  void add_sensor() {
    const SensorLink& sensor = *channel_.chain.sensor;
    const std::string owner = text_of("sensor %s component %d", sensor.serial_nb.c_str(), sensor.component_nb);
    if (!details_present(sensor.stages, owner)) return;
    // Analog rows are collected because the sensor states one sensitivity for all of them, and
    // they become one stage. A polynomial cannot be merged with them and is kept apart.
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
    // A sensor without stages is written as a flat stage from the channel's signal unit to V.
    const std::string in = any ? sensor.stages.front().unit_in : channel_.row.unit_signal;
    const std::string out = any ? sensor.stages.front().unit_out : "V";
    if (!polynomials.empty()) {
      // The first polynomial is still added after the refusal, so the checks of units and rates
      // have a first stage to work on.
      if (!analog.empty() || polynomials.size() > 1)
        refuse("chain", text_of("%s: a polynomial stage cannot be written together with other stages", owner.c_str()));
      add_polynomial(*polynomials.front(), in, out);
      return;
    }
    // The sensor's frequency serves twice: the poles and zeros are normalized there, and the
    // sensitivity is stated there.
    Stage stage = poles_zeros(analog, owner, stored(sensor.frequency));
    stage.group = StageGroup::sensor;
    stage.input_units = in;
    stage.output_units = out;
    add(std::move(stage), stored(sensor.sensitivity), stored(sensor.frequency), owner);
  }

  void add_polynomial(const StageRow& row, const std::string& in, const std::string& out) {
    Stage stage;
    stage.kind = StageKind::polynomial;
    stage.group = StageGroup::sensor;
    stage.input_units = in;
    stage.output_units = out;
    Polynomial& p = stage.polynomial;
    p.frequency_lower = computed(0);
    // Half the channel's sample rate, its Nyquist frequency: 0.5 Hz for a channel of 1 sample per
    // second.
    p.frequency_upper = stored(samprate() / 2);
    p.lower = stored(row.lower_bound);
    p.upper = stored(row.upper_bound);
    p.max_error = stored(row.max_error);
    for (float a : row.pn_values) p.coefficients.push_back(stored(a));
    if (p.coefficients.empty()) refuse("chain", text_of("polynomial %d has no coefficients", row.resp_id));
    // Pushed directly and not through add(): a polynomial stage has no gain whose frequency could
    // be checked.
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
    stage.group = StageGroup::analog;
    // A filter-amplifier without stages is flat, takes volts and gives volts, and contributes just
    // its gain.
    stage.input_units = filamp.stages.empty() ? "V" : filamp.stages.front().unit_in;
    stage.output_units = filamp.stages.empty() ? "V" : filamp.stages.front().unit_out;
    add(std::move(stage), stored(filamp.gain), stored(filamp.frequency), owner);
  }

  // The channel's own reference frequency is used when it is above 0, otherwise that of the
  // sensor. The A/D gain and the overall sensitivity both take theirs from here, so they agree.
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
    // The A/D runs at the rate the first filter takes in. Without filters nothing decimates, so it
    // runs at the channel's own rate.
    d.input_rate = stored(filters.empty() ? samprate() : filters.front().in_sp_rate);
    d.delay = d.correction = computed(0);
    stage.decimation = d;
    add(std::move(stage), stored(channel_.chain.datalogger->module_sensitivity), sensitivity_frequency(), "the A/D");
  }

  // A filter states one decimation for all its stages, and it is put on the last. For a filter of
  // three stages from 200 to 50 Hz, the first two keep the default factor with no delay, and the
  // third carries the factor 4, the offset, the delay and the correction.
  Decimation decimation_of(const FilterRow& filter, bool last) {
    Decimation d;
    d.input_rate = stored(filter.in_sp_rate);
    d.delay = d.correction = computed(0);
    if (!last) return d;
    // An output rate of 0 is not tested here: it gives infinity or NaN, which whole_factor turns
    // into a refusal.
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
      // A filter without stages becomes a FIR with the single coefficient 1, which passes the
      // signal unchanged, so its gain and decimation still have a stage to stand on.
      stage.fir_coefficients = {computed(1)};
      stage.fir_input_rate = filter.in_sp_rate;
      stage.decimation = decimation_of(filter, true);
      add(std::move(stage), stored(filter.gain), frequency, owner);
      return;
    }
    if (!details_present(filter.stages, owner)) return;
    double product = 1;
    for (std::size_t i = 0; i < filter.stages.size(); ++i) {
      const StageRow& row = filter.stages[i];
      Stage stage;
      // An analog stage inside a filter has no gain column of its own and counts as 1; a FIR
      // brings its own. Unlike a sensor's rows, each analog row here stays a separate stage.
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
      const std::string what = row.resp_type == "F" ? owner + ", FIR " + row.fir_name : owner;
      add(std::move(stage), gain, frequency, what);
    }
    // The stages are written with their own gains, so the filter's total gain is used just for
    // this comparison. Stage gains of 2 and 0.5 give a product of 1, to be held against it.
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
    // An unknown letter leaves the stage's default symmetry in place and is a finding, not a
    // refusal.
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
    // A FIR declared symmetric should be stored as half its list. {1, 2, 2, 1} declared EVEN reads
    // the same backwards and would expand to 8 coefficients. A single coefficient always reads the
    // same both ways, hence the minimum of 2.
    if (stage.symmetry != "NONE" && list.size() >= 2 && std::equal(list.begin(), list.end(), list.rbegin()))
      finding("fir-symmetry", text_of("FIR %s is declared %s, but its stored list of %zu coefficients is itself "
                                      "symmetric: stored whole, it is doubled when expanded",
                                      row.fir_name.c_str(), stage.symmetry.c_str(), list.size()));
    double sum = 0;
    // The sum of the coefficients is the response at 0 Hz, and it must be taken after expansion:
    // the half list {0.2, 0.3} of an EVEN filter sums to 0.5, the full one to 1.
    for (double c : expand_fir(list, symmetry_of(stage))) sum += c;
    if (std::abs(sum - 1) > fir_sum_limit)
      finding("fir-normalization", text_of("FIR %s: the coefficients sum to %s at 0 Hz, not 1 (limit %g)",
                                           row.fir_name.c_str(), g(sum).c_str(), fir_sum_limit));
    return stage;
  }

  void check_sequence_gain() {
    const FilterSequenceRow& sequence = *channel_.chain.sequence;
    // The gain of a sequence is optional, and without one there is nothing to compare. It enters
    // no stage, so a difference is just reported.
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
    // Compares each stage with the one before it. The message counts from 1, so index 1 is printed
    // as stage 2 taking what stage 1 gives.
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
    // Without filters this is the channel's own rate, so the comparison below finds no difference.
    const double last = filters.empty() ? samprate() : filters.back().out_sp_rate;
    if (rates_differ(last, samprate()))
      finding("decimation", text_of("the last stage gives %s Hz, the channel records %s Hz (relative limit %g)",
                                    g(last).c_str(), g(samprate()).c_str(), rate_limit_relative));
  }

  // The polynomial in terms of counts. What it measures (a temperature, a
  // pressure) changes slowly: the stages after it pass it at 0 Hz, so their
  // gains are taken there. Its bounds are values of its input, rescaled with
  // the coefficients so that they bound the counts the coefficients take.
  void add_instrument_polynomial() {
    const auto& stages = response_.stages;
    double gain = 1;
    // Starts at 1 because stage 0 is the polynomial itself, which has no gain to multiply in.
    for (std::size_t i = 1; i < stages.size(); ++i) {
      // No value and a gain of 0 are refused alike: with a total gain of 0, counts could not be
      // traced back to the polynomial's input.
      const std::optional<double> at_zero = gain_at(stages[i], 0);
      if (!at_zero || *at_zero == 0) {
        refuse("sensitivity", text_of("stage %zu passes nothing at 0 Hz, where the polynomial's quantity is", i + 1));
        return;
      }
      gain *= *at_zero;
    }
    // Works on a copy, so the sensor stage keeps its stored coefficients and bounds in its own
    // units.
    InstrumentPolynomial instrument{stages.front().polynomial, stages.front().input_units, "COUNTS"};
    Polynomial& p = instrument.polynomial;
    std::vector<double> a;
    for (const Value& v : p.coefficients) a.push_back(v.value);
    const std::vector<double> scaled = scale_polynomial(a, gain);
    // The constant term is not scaled: it stays the stored value.
    for (std::size_t k = 1; k < scaled.size(); ++k) p.coefficients[k] = computed(scaled[k]);
    double lower = p.lower.value * gain, upper = p.upper.value * gain;
    // A negative gain turns the bounds round: -5 and 5 with a gain of -1000 become 5000 and -5000,
    // and are swapped back into order.
    if (lower > upper) std::swap(lower, upper);
    p.lower = computed(lower);
    p.upper = computed(upper);
    response_.instrument_polynomial = std::move(instrument);
  }

  void add_sensitivity() {
    auto& stages = response_.stages;
    // A polynomial sensor has no single sensitivity, so the overall response is given as a
    // polynomial instead.
    if (stages.front().kind == StageKind::polynomial) {
      add_instrument_polynomial();
      return;
    }
    const Value fs = sensitivity_frequency();
    const double nyquist = samprate() / 2;
    // Reported but not refused; the sensitivity is still computed at that frequency.
    if (fs.value >= nyquist)
      finding("sensitivity", text_of("the sensitivity frequency %s Hz is at or above the channel's Nyquist frequency "
                                     "%s Hz",
                                     g(fs.value).c_str(), g(nyquist).c_str()));
    // carried multiplies what each stage really passes at the sensitivity frequency, plain the
    // stated gains. With stated gains of 1500, 400000 and 1, plain is 600000000; if the last stage
    // passes 0.98 there, carried is 588000000.
    double carried = 1, plain = 1;
    for (std::size_t i = 0; i < stages.size(); ++i) {
      const std::optional<double> gain = gain_at(stages[i], fs.value);
      // gain_at gives nothing when the response is 0 at the stage's own gain frequency, since the
      // gain cannot be scaled from there. The response is refused, as the product would be
      // meaningless.
      if (!gain) {
        refuse("sensitivity", text_of("stage %zu: the response is 0 at its gain frequency %s Hz", i + 1,
                                      g(stages[i].gain_frequency.value).c_str()));
        return;
      }
      carried *= *gain;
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
  // Goes one way: refuse() clears it and nothing sets it again, so a later step cannot undo a
  // refusal.
  bool writable_ = true;
};

}  // namespace

// Each call builds a fresh Assembly. The caller must look at whether the result holds a response,
// because findings are returned with or without one.
ChannelResponse assemble_response(const ChannelDescription& channel, const Period& epoch) {
  return Assembly(channel, epoch).run();
}

}  // namespace respbuild
