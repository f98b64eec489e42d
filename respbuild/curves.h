#pragma once
// The response curves of a channel: amplitude and phase of its whole chain
// and of each group of its stages (sensor, filter-amplifier, digitizer with
// the digital filters) over log-spaced frequencies up to its Nyquist
// frequency, computed from the response its document is written from, and
// written as a small JSON document.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "assemble.h"
#include "epoch.h"
#include "stationxml.h"

namespace respbuild {

struct CurveGroup {
  std::string name, label;               // "chain", "sensor", "analog", "digital"
  std::size_t first = 0, last = 0;       // its stages, numbered from 1
  std::vector<double> amplitude;         // output units per input unit of the group
  std::vector<double> normalised;        // amplitude over its amplitude at the sensitivity frequency
  std::vector<double> phase;             // degrees, unwrapped along the frequencies
};

struct Curves {
  std::vector<double> frequencies;  // Hz, ascending
  std::vector<CurveGroup> groups;   // none when the channel has no frequency response
  std::string note;                 // why there are no groups
};

// From a decade or more below the lowest corner of the sensor (the
// sensitivity frequency where that is lower), down to a power of ten, to the
// Nyquist frequency, log-spaced, with the sensitivity frequency among them.
std::vector<double> curve_frequencies(double lowest_corner_hz, double sensitivity_hz, double nyquist_hz);

// The phase of `response` in degrees at each of `frequencies` (ascending;
// `values` is the response there), unwrapped: principal at the first, then
// followed from each frequency to the next in steps short enough that a
// delay of up to `delay_seconds` turns it by less than a quarter turn,
// halved where it still turns more.
std::vector<double> unwrapped_phase(const std::function<Complex(double)>& response,
                                    const std::vector<double>& frequencies, const std::vector<Complex>& values,
                                    double delay_seconds);

Curves response_curves(const ChannelRow& row, const ChannelResponse& response);

// The channel's curves as a JSON object: its codes, epoch, sample rate,
// units, sensitivity, findings, frequencies and groups.
std::string curves_json(const EpochRow& epoch, const ChannelRow& row, const ChannelResponse& response);

// The curves file that goes with a document: its name with ".xml" (where it
// ends so) replaced by ".curves.json".
std::string curves_file_name(const std::string& document_path);

// The curves file of a document: the epoch, then one object of
// curves_json() per channel, handed to the sink as each channel is added.
class CurvesFile {
 public:
  CurvesFile(const EpochRow& epoch, DocumentSink sink);
  void add_channel(const ChannelRow& row, const ChannelResponse& response);
  void finish();

 private:
  const EpochRow& epoch_;
  DocumentSink sink_;
  std::size_t channels_ = 0;
};

}  // namespace respbuild
