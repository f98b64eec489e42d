/*
 * Turns station, channel and response records into StationXML text and passes it to a sink in
 * pieces. The two document classes keep the outer elements open between calls, and free functions
 * write the subtrees inside them through one Writer, which holds the pending text, the indentation
 * depth and the first problem met. A bad value does not stop the writing: it is noted, and comes
 * out only from finish(), by which time the sink may have received most of the text. Elements are
 * written in the order of the calls, so that order is the document's order.
 */
#include "stationxml.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "text.h"

#ifndef RESPDB_VERSION
// Must be a string literal: the StationDocument constructor joins it to "respbuild " by literal
// concatenation.
#define RESPDB_VERSION "0"
#endif

namespace respbuild {
namespace {

using respdb::text_of;

constexpr std::string_view namespace_uri = "http://www.fdsn.org/xml/station/1";

// XML 1.0 takes no control characters but tab, line feed and carriage return,
// and the document is UTF-8.
bool fit_for_xml(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Unsigned, since a plain char may be signed and bytes from 0x80 up would then compare as
    // negative.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      if (c == 0x7f) return false;
      ++i;
      continue;
    }
    const std::size_t length = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    // The length is checked against the end of the text before the following bytes are read, so a
    // sequence cut short is refused and not read past.
    if (length == 0 || i + length > text.size()) return false;
    // Each following byte must have the form 10xxxxxx. For 0xc3 0xa9 the length is 2, and 0xa9 &
    // 0xc0 is 0x80, so it passes.
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    i += length;
  }
  return true;
}

// The shortest text that reads back as the value, in its own precision.
std::size_t shortest_text(const Value& value, char* text, std::size_t size) {
  // The cast to float decides the digits: 0.1 stored as a float is written 0.1, but the same value
  // taken as a double would give 0.10000000149011612.
  const auto written = value.single ? std::to_chars(text, text + size, static_cast<float>(value.value))
                                    : std::to_chars(text, text + size, value.value);
  // to_chars writes no terminating zero, so callers must use this length and not treat the buffer
  // as a C string.
  return static_cast<std::size_t>(written.ptr - text);
}

// An attribute `name="n"`, without a format string: a FIR stage has one per
// coefficient.
std::string numbered(std::string_view name, std::size_t n) {
  // Room enough for the 20 digits of the largest 64-bit number.
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, n);
  std::string attribute(name);
  attribute += "=\"";
  attribute.append(digits, written.ptr);
  attribute += '"';
  return attribute;
}

}  // namespace

// Builds the text in out_ and hands it to the sink when a chunk is full. open() and close() must
// pair up, as depth_ is the only record of nesting and no tag is checked against its opening.
// Content and attributes given to line(), open() and element() go out unchanged, so the caller
// escapes them; text() does its own escaping.
class Writer {
 public:
  // The spare quarter lets the line that crosses the chunk limit fit, as a rule, without the
  // buffer growing.
  explicit Writer(DocumentSink sink) : sink_(std::move(sink)) { out_.reserve(chunk_bytes + chunk_bytes / 4); }

  // The text not handed over yet, and the first refusal.
  std::optional<std::string> finish() {
    // Done even after a refusal, so the sink gets the remaining text either way. The refusal is
    // then moved out, so this is to be called once.
    hand_over();
    return std::move(refused_);
  }

  // Called between elements: the document leaves in chunks, so that its size
  // does not count in the memory of the run.
  void pass_on_full_chunk() {
    // While shared lines are being made, handing over would clear out_ and leave the start offset
    // in shared_lines() pointing at text that is gone.
    if (holding_ == 0 && out_.size() >= chunk_bytes) hand_over();
  }

  // Lines that many channels write alike, told apart by `key`: the
  // coefficients of the FIR filters that every channel of a rate shares make
  // most of a document, so their text is made once and then copied.
  template <typename Write>
  void shared_lines(std::string key, const Write& write) {
    // The indentation is part of the kept text, so the same values at another depth need an entry
    // of their own.
    key += static_cast<char>(depth_);
    if (auto made = shared_.find(key); made != shared_.end()) {
      out_ += made->second;
      pass_on_full_chunk();
      return;
    }
    // An offset and not a pointer, as out_ may reallocate while write() appends.
    const std::size_t start = out_.size();
    ++holding_;
    write();
    --holding_;
    // Only the first making runs the checks in number(). Copies need not repeat them, because a
    // refusal stays in refused_ until finish().
    shared_.emplace(std::move(key), out_.substr(start));
    pass_on_full_chunk();
  }

  void line(std::string_view text) {
    out_.append(depth_ * 2, ' ');
    out_ += text;
    out_ += '\n';
    pass_on_full_chunk();
  }
  void open(const std::string& tag_with_attributes) {
    line("<" + tag_with_attributes + ">");
    // Raised after the start tag is written, so that only the content is indented further.
    ++depth_;
  }
  void close(std::string_view tag) {
    // Lowered first, so the end tag lines up with its start tag. A close() without its open()
    // would make the depth negative, which turns into a huge count of blanks at the next append.
    --depth_;
    line("</" + std::string(tag) + ">");
  }
  // Appended piece by piece: a document holds up to millions of elements.
  void element(std::string_view tag, std::string_view content, std::string_view attributes = {}) {
    out_.append(depth_ * 2, ' ');
    out_ += '<';
    out_ += tag;
    if (!attributes.empty()) {
      out_ += ' ';
      out_ += attributes;
    }
    out_ += '>';
    out_ += content;
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
    pass_on_full_chunk();
  }
  void text(std::string_view tag, const std::string& content) {
    // The element is still written after a refusal; this keeps the nesting whole while the problem
    // waits for finish().
    if (!fit_for_xml(content))
      refuse(text_of("the text of %s holds characters that XML cannot carry",
                     std::string(tag).c_str()));
    element(tag, xml_escaped(content));
  }
  void number(std::string_view tag, const Value& value, std::string_view attributes = {}) {
    if (!std::isfinite(value.value)) refuse(text_of("%s is not a finite number", std::string(tag).c_str()));
    char text[64];
    element(tag, std::string_view(text, shortest_text(value, text, sizeof text)), attributes);
  }
  // A value with the range the schema gives it.
  void ranged(std::string_view tag, float value, double low, double high, bool high_included, const char* range) {
    // Written so that NaN fails, since its comparisons are false. The upper end varies by element:
    // a latitude of 90 is refused, a longitude of 180 accepted.
    const bool inside = value >= low && (high_included ? value <= high : value < high);
    if (!inside) refuse(text_of("%s %s is outside %s", std::string(tag).c_str(), number_text(stored(value)).c_str(), range));
    // An infinite value can pass a range whose upper bound is INFINITY; number() is what refuses
    // it.
    number(tag, stored(value));
  }
  void units(std::string_view tag, const std::string& name) {
    open(std::string(tag));
    text("Name", name);
    close(tag);
  }

  // Names the record that a refusal is reported under, so it must be set before that record's
  // values are written. It stays in force until the next call.
  void set_subject(std::string subject) { subject_ = std::move(subject); }

 private:
  void refuse(const std::string& problem) {
    // Later problems are dropped: the first one is what finish() reports.
    if (!refused_) refused_ = subject_ + ": " + problem;
  }

  void hand_over() {
    // The sink gets a view into out_, which is cleared right after, so a sink that needs the text
    // later must copy it.
    sink_(out_);
    out_.clear();
  }

  static constexpr std::size_t chunk_bytes = 1 << 20;
  DocumentSink sink_;
  std::string out_;
  int holding_ = 0;  // shared lines being made: they must stay in out_
  // Finished text by key, held for the life of the Writer, so memory grows with the number of
  // different filters and not with the number of channels.
  std::unordered_map<std::string, std::string> shared_;
  int depth_ = 0;
  std::string subject_;
  std::optional<std::string> refused_;
};

namespace {

std::string dates(const Period& period) {
  std::string attributes = "startDate=\"" + xml_date(period.ondate) + "\"";
  // The open end is recognised by exact text; any other offdate is written as an endDate.
  if (period.offdate != open_end) attributes += " endDate=\"" + xml_date(period.offdate) + "\"";
  return attributes;
}

void write_equipment(Writer& w, std::string_view tag, const std::string& description, const std::string& model,
                     const std::string& serial) {
  // The element is written even when all three parts are empty; only the empty parts are left out.
  w.open(std::string(tag));
  if (!description.empty()) w.text("Description", description);
  if (!model.empty()) w.text("Model", model);
  if (!serial.empty()) w.text("SerialNumber", serial);
  w.close(tag);
}

// Serves both a polynomial stage and the polynomial of the whole instrument. The caller writes the
// units first and owns the enclosing element.
void write_polynomial(Writer& w, const Polynomial& p) {
  w.element("ApproximationType", "MACLAURIN");
  w.number("FrequencyLowerBound", p.frequency_lower);
  w.number("FrequencyUpperBound", p.frequency_upper);
  w.number("ApproximationLowerBound", p.lower);
  w.number("ApproximationUpperBound", p.upper);
  w.number("MaximumError", p.max_error);
  // Numbered from 0, so that the number is the power the coefficient belongs to: number 2
  // multiplies the square.
  for (std::size_t k = 0; k < p.coefficients.size(); ++k)
    w.number("Coefficient", p.coefficients[k], text_of("number=\"%zu\"", k));
}

// The values as they are written: each value and its precision.
std::string values_key(const std::vector<Value>& values) {
  // Nine bytes a value: the raw double and a letter for its precision, since equal values of
  // different precision are written with different digits. The key says nothing of the element's
  // name, so lines with another tag sharing this scheme would have to add it.
  std::string key;
  key.reserve(values.size() * (sizeof(double) + 1));
  for (const Value& v : values) {
    key.append(reinterpret_cast<const char*>(&v.value), sizeof v.value);
    key += v.single ? 's' : 'd';
  }
  return key;
}

void write_filter_head(Writer& w, const Stage& stage) {
  if (!stage.description.empty()) w.text("Description", stage.description);
  w.units("InputUnits", stage.input_units);
  w.units("OutputUnits", stage.output_units);
}

void write_roots(Writer& w, std::string_view tag, const std::vector<Root>& roots) {
  // Zeros and poles come through separate calls, so each list is numbered from 0.
  for (std::size_t k = 0; k < roots.size(); ++k) {
    w.open(text_of("%s number=\"%zu\"", std::string(tag).c_str(), k));
    w.number("Real", roots[k].real);
    w.number("Imaginary", roots[k].imaginary);
    w.close(tag);
  }
}

void write_stage(Writer& w, const Stage& stage, std::size_t number) {
  w.open(text_of("Stage number=\"%zu\"", number));
  switch (stage.kind) {
    case StageKind::polynomial:
      w.open("Polynomial");
      write_filter_head(w, stage);
      write_polynomial(w, stage.polynomial);
      w.close("Polynomial");
      // A polynomial stage closes here and returns, so it gets neither Decimation nor StageGain,
      // which the other kinds reach after the switch.
      w.close("Stage");
      return;
    case StageKind::poles_zeros:
      w.open("PolesZeros");
      write_filter_head(w, stage);
      w.element("PzTransferFunctionType", "LAPLACE (RADIANS/SECOND)");
      w.number("NormalizationFactor", stage.normalization_factor);
      w.number("NormalizationFrequency", stage.normalization_frequency);
      write_roots(w, "Zero", stage.zeros);
      write_roots(w, "Pole", stage.poles);
      w.close("PolesZeros");
      break;
    case StageKind::coefficients:
      w.open("Coefficients");
      write_filter_head(w, stage);
      w.element("CfTransferFunctionType", "DIGITAL");
      // A single numerator of 1 passes the signal unchanged; the stage's scaling stands in
      // StageGain alone.
      w.number("Numerator", computed(1), "number=\"0\"");
      w.close("Coefficients");
      break;
    case StageKind::fir:
      w.open("FIR");
      write_filter_head(w, stage);
      w.element("Symmetry", stage.symmetry);
      // Symmetry is written outside the shared text, so filters with equal coefficients but
      // different symmetry can still share these lines. The lambda runs at once if at all, so
      // capturing by reference holds.
      w.shared_lines(values_key(stage.fir_coefficients), [&] {
        for (std::size_t k = 0; k < stage.fir_coefficients.size(); ++k)
          w.number("NumeratorCoefficient", stage.fir_coefficients[k], numbered("i", k));
      });
      w.close("FIR");
      break;
  }
  if (stage.decimation) {
    const Decimation& d = *stage.decimation;
    w.open("Decimation");
    w.number("InputSampleRate", d.input_rate);
    w.element("Factor", std::to_string(d.factor));
    w.element("Offset", std::to_string(d.offset));
    w.number("Delay", d.delay);
    w.number("Correction", d.correction);
    w.close("Decimation");
  }
  w.open("StageGain");
  w.number("Value", stage.gain);
  w.number("Frequency", stage.gain_frequency);
  w.close("StageGain");
  w.close("Stage");
}

void write_response(Writer& w, const Response& response) {
  w.open("Response");
  // The sensitivity takes precedence: the instrument polynomial is written only where there is
  // none, and with neither the stages follow directly.
  if (response.sensitivity) {
    const Sensitivity& s = *response.sensitivity;
    w.open("InstrumentSensitivity");
    w.number("Value", s.value);
    w.number("Frequency", s.frequency);
    w.units("InputUnits", s.input_units);
    w.units("OutputUnits", s.output_units);
    w.close("InstrumentSensitivity");
  } else if (response.instrument_polynomial) {
    const InstrumentPolynomial& p = *response.instrument_polynomial;
    w.open("InstrumentPolynomial");
    w.units("InputUnits", p.input_units);
    w.units("OutputUnits", p.output_units);
    write_polynomial(w, p.polynomial);
    w.close("InstrumentPolynomial");
  }
  // Stages count from 1, unlike coefficients, poles and zeros, which count from 0.
  for (std::size_t i = 0; i < response.stages.size(); ++i) write_stage(w, response.stages[i], i + 1);
  w.close("Response");
}

void write_channel(Writer& w, const EpochRow& epoch, const ChannelDescription& description,
                   const ChannelResponse& response) {
  const ChannelRow& row = description.row;
  const Chain& chain = description.chain;
  // Set before any value, so that a refusal below names this channel and not the station or the
  // channel before it.
  w.set_subject(channel_name(epoch, row));
  w.open(text_of("Channel code=\"%s\" locationCode=\"%s\" %s", xml_escaped(row.seedchan).c_str(),
                 xml_escaped(location_code(row)).c_str(), dates(epoch.period).c_str()));
  // Where the chain stops before the sensor, the station's position stands in.
  const SensorLink* sensor = chain.sensor ? &*chain.sensor : nullptr;
  w.ranged("Latitude", sensor ? sensor->lat : epoch.lat, -90, 90, false, "-90 to below 90");
  w.ranged("Longitude", sensor ? sensor->lon : epoch.lon, -180, 180, true, "-180 to 180");
  w.number("Elevation", stored(sensor ? sensor->elev : epoch.elev));
  w.number("Depth", stored(sensor ? sensor->edepth : 0.0f));
  // Azimuth and dip have no counterpart in the station's record, so without a sensor they are left
  // out and not filled with zeros.
  if (sensor) {
    w.ranged("Azimuth", sensor->azimuth, 0, 360, false, "0 to below 360");
    w.ranged("Dip", sensor->dip, -90, 90, true, "-90 to 90");
  }
  for (const std::string& type : response.types) w.element("Type", type);
  // INFINITY as the upper bound means no limit; the check serves to refuse negative values and
  // NaN.
  w.ranged("SampleRate", row.samprate, 0, INFINITY, true, "0 and above");
  w.ranged("ClockDrift", row.clock_drift, 0, INFINITY, true, "0 and above");
  w.units("CalibrationUnits", row.unit_calib);
  if (sensor) write_equipment(w, "Sensor", sensor->component_type, sensor->name, sensor->serial_nb);
  if (chain.filamp) write_equipment(w, "PreAmplifier", "", chain.filamp->name, chain.filamp->serial_nb);
  if (chain.datalogger) {
    const DataloggerLink& d = *chain.datalogger;
    // The firmware number has no element of its own here and goes into the description: "2.1"
    // becomes "firmware 2.1".
    write_equipment(w, "DataLogger", d.firmware_nb.empty() ? "" : "firmware " + d.firmware_nb, d.data_type,
                    d.serial_nb);
  }
  if (response.response) write_response(w, *response.response);
  w.close("Channel");
}

// Leaves the root element open; the document's finish() closes it. It must come first, since the
// XML declaration has to start the document.
void write_head(Writer& w, const std::string& module, const std::string& created_utc) {
  w.line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  w.open(text_of("FDSNStationXML xmlns=\"%s\" schemaVersion=\"1.2\"", std::string(namespace_uri).c_str()));
  w.element("Source", "respdb");
  w.element("Module", module);
  w.element("Created", created_utc);
}

// Leaves Station open for the elements and channels that follow; the document class closes it.
void write_station_head(Writer& w, const EpochRow& epoch) {
  w.open(text_of("Station code=\"%s\" %s", xml_escaped(epoch.sta).c_str(), dates(epoch.period).c_str()));
  w.ranged("Latitude", epoch.lat, -90, 90, false, "-90 to below 90");
  w.ranged("Longitude", epoch.lon, -180, 180, true, "-180 to 180");
  w.number("Elevation", stored(epoch.elev));
  w.open("Site");
  w.text("Name", epoch.staname);
  w.close("Site");
}

}  // namespace

std::string number_text(const Value& value) {
  char text[64];
  return std::string(text, shortest_text(value, text, sizeof text));
}

// Takes raw text once only: a second pass would turn "&lt;" into "&amp;lt;". Both kinds of quote
// are replaced, so the result fits an attribute in either.
std::string xml_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string xml_date(const std::string& date) {
  // Works by position: 10 characters of date, one separator skipped, 8 of time; anything after
  // that is dropped. A text shorter than 11 characters makes substr throw.
  std::string out = date.substr(0, 10) + "T" + date.substr(11, 8) + "Z";
  for (std::size_t i : {4, 7}) out[i] = '-';
  return out;
}

std::string iso_date(const std::string& date) {
  std::string out = xml_date(date);
  out.pop_back();
  return out;
}

// A location of two blanks gives an empty code, so channel_name() then has two dots in a row, as
// in NET.STA..CHA.
std::string location_code(const ChannelRow& channel) {
  std::string code;
  for (char c : channel.location)
    if (c != ' ') code += c;
  return code;
}

std::string channel_name(const EpochRow& epoch, const ChannelRow& channel) {
  return epoch.net + "." + epoch.sta + "." + location_code(channel) + "." + channel.seedchan;
}

// epoch_ is a reference that add_channel() reads again, so the caller's row must outlive the
// document.
StationDocument::StationDocument(const EpochRow& epoch, const std::string& created_utc, DocumentSink sink)
    : epoch_(epoch), writer_(std::make_unique<Writer>(std::move(sink))) {
  Writer& w = *writer_;
  w.set_subject(epoch.net + "." + epoch.sta);
  write_head(w, "respbuild " RESPDB_VERSION, created_utc);
  // Readers expect the network's dates too; the document holds this epoch only.
  w.open(text_of("Network code=\"%s\" %s", xml_escaped(epoch.net).c_str(), dates(epoch.period).c_str()));
  write_station_head(w, epoch);
}

// Defined here, where Writer is a complete type; the header only declares it, and unique_ptr could
// not delete it there.
StationDocument::~StationDocument() = default;

void StationDocument::add_channel(const ChannelDescription& description, const ChannelResponse& response) {
  write_channel(*writer_, epoch_, description, response);
}

std::optional<std::string> StationDocument::finish() {
  Writer& w = *writer_;
  // Closed from the inside out: the constructor opened these three in the opposite order.
  w.close("Station");
  w.close("Network");
  w.close("FDSNStationXML");
  return w.finish();
}

}  // namespace respbuild

namespace respbuild {

InventoryDocument::InventoryDocument(const std::string& module, const std::string& created_utc, DocumentSink sink)
    : writer_(std::make_unique<Writer>(std::move(sink))) {
  write_head(*writer_, module, created_utc);
}

InventoryDocument::~InventoryDocument() = default;

// Calls must nest: open_network, open_station, add_channel for its channels, close_station,
// close_network. The order is not checked, and a call out of place gives wrongly nested elements
// without a refusal.
void InventoryDocument::open_network(const std::string& code, const Period& span, std::size_t total_stations,
                                     std::size_t selected_stations) {
  Writer& w = *writer_;
  w.set_subject(code);
  w.open(text_of("Network code=\"%s\" %s", xml_escaped(code).c_str(), dates(span).c_str()));
  w.element("TotalNumberStations", std::to_string(total_stations));
  w.element("SelectedNumberStations", std::to_string(selected_stations));
}

void InventoryDocument::open_station(const EpochRow& epoch, const std::string& creation_date,
                                     std::size_t total_channels, std::size_t selected_channels) {
  Writer& w = *writer_;
  w.set_subject(epoch.net + "." + epoch.sta);
  write_station_head(w, epoch);
  // creation_date must have the layout xml_date() cuts by position, as the epoch's own dates must.
  w.element("CreationDate", xml_date(creation_date));
  w.element("TotalNumberChannels", std::to_string(total_channels));
  w.element("SelectedNumberChannels", std::to_string(selected_channels));
}

void InventoryDocument::add_channel(const EpochRow& epoch, const ChannelDescription& description,
                                    const ChannelResponse& response, bool full_response) {
  // A channel without a response takes this path too, so no empty Response element is made for it.
  if (full_response || !response.response) {
    write_channel(*writer_, epoch, description, response);
    return;
  }
  // A reduced copy with no stages, so the loop in write_response() writes none. Both overall forms
  // are carried over, and write_response() picks between them as it does for a full response.
  ChannelResponse sensitivity_only;
  sensitivity_only.types = response.types;
  sensitivity_only.response.emplace();
  sensitivity_only.response->sensitivity = response.response->sensitivity;
  sensitivity_only.response->instrument_polynomial = response.response->instrument_polynomial;
  write_channel(*writer_, epoch, description, sensitivity_only);
}

void InventoryDocument::close_station() { writer_->close("Station"); }

void InventoryDocument::close_network() { writer_->close("Network"); }

std::optional<std::string> InventoryDocument::finish() {
  // Closes the root only, so the last station and network must have been closed before.
  writer_->close("FDSNStationXML");
  return writer_->finish();
}

}  // namespace respbuild
