#include "respbuild_network.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "coefficient_file.h"
#include "site_network.h"
#include "text.h"

namespace bench {
namespace {

using respdb::text_of;
using N = RespbuildNetwork;

constexpr int big_sensors = 100;           // of three components each
constexpr int rates[4] = {200, 100, 50, 20};  // samples per second of the logical channels

// A broadband seismometer: two zeros at the origin, a dozen poles from the
// long-period corner to the anti-alias band.
const char* const component_stages =
    "    CZ 0.0 0.0\n    CZ 0.0 0.0\n    CZ -15.15 0.0\n    CZ -176.6 0.0\n"
    "    CP -0.037004 0.037016\n    CP -0.037004 -0.037016\n    CP -251.33 0.0\n"
    "    CP -131.04 467.29\n    CP -131.04 -467.29\n    CP -255.097 0.0\n    CP -348.0 0.0\n"
    "    CP -707.5 1728.0\n    CP -707.5 -1728.0\n    CP -1195.0 2420.0\n    CP -1195.0 -2420.0\n"
    "    CP -3000.0 0.0\n";

void write_sensors(const std::filesystem::path& dir) {
  std::ofstream out = open_table(dir, "sensor.tbl");
  // BIG's sensors, and WALK's one.
  for (int s = 1; s <= big_sensors + 1; ++s) {
    out << text_of("SENSOR STS2 RB%05d 2000.001.0000 2599.365.2359 3\n", s);
    for (const char* component : {"Z", "N", "E"})
      out << text_of("  COMP %s VEL M/S 1500.0 1.0 %d\n", component, N::poles + N::zeros) << component_stages;
  }
}

void write_dataloggers(const std::filesystem::path& dir) {
  std::ofstream out = open_table(dir, "datlog.tbl");
  // Board n is the station's digitizer n, its modules that digitizer's channels.
  auto datalogger = [&out](const char* serial, int boards) {
    out << text_of("DATLOG Q8 %s FW1.0 2000.001.0000 2599.365.2359 %d\n", serial, boards);
    for (int b = 1; b <= boards; ++b) {
      out << text_of("  BOARD %d %s-B%d 3\n", b, serial, b);
      for (int m = 1; m <= 3; ++m) out << text_of("    MODULE %d 419430.0\n", m);
    }
  };
  datalogger("RBDL0001", big_sensors);
  datalogger("RBDL0002", 1);
}

// A filter sequence per recorded rate, each the same three FIR filters that
// halve the rate in turn.
void write_filters(const std::filesystem::path& dir) { write_decimation_chains(dir, "RBF", "RB", rates, N::fir_taps, 1.0); }

const char* const components[3] = {"Z", "N", "E"};
const char* const orientations[3] = {"0.0 -90.0", "0.0 0.0", "90.0 0.0"};

std::string lchan(const std::string& label, const std::string& code, int rate) {
  return text_of("LCHAN %s %s %d.0 1.0 0.0001 CG RB_%d MSEED STEIM2 4096\n", label.c_str(), code.c_str(), rate, rate);
}

// Three letters from a channel's place, one code for each of BIG's channels.
std::string code_of(int n) { return text_of("%c%c%c", 'A' + n / 676 % 26, 'A' + n / 26 % 26, 'A' + n % 26); }

// BIG: a hundred three-component sensors, each into a digitizer of its own,
// all into one datalogger whose physical channels record at four rates (the
// first hundred) or three.
void write_big(const std::filesystem::path& dir) {
  std::ofstream out = open_table(dir, "BIG.tbl");
  out << "SCODE BIG XB 45.0000 7.0000 300.0 \"Bench Large Station\"\n";
  out << text_of("STINST %d 0 %d 1 2010.001.0000 2599.365.2359\n", big_sensors, big_sensors);
  for (int s = 1; s <= big_sensors; ++s) {
    out << text_of("SENSOR RB%05d %d 0.0 3\n", s, s);
    for (int c = 1; c <= 3; ++c)
      out << text_of("COMP %d %d %s %s %d D\n", c, s, components[c - 1], orientations[c - 1], c);
  }
  for (int s = 1; s <= big_sensors; ++s) {
    out << text_of("DIGI AD%05d 3 0\n", s);
    for (int c = 1; c <= 3; ++c) out << text_of("CHAN AD 1 PRI %d %d +\n", c, 3 * (s - 1) + c);
  }
  const int physical = 3 * big_sensors;
  out << text_of("DATLOG RBDL0001 %d\n", physical);
  int channel = 0;
  for (int p = 1; p <= physical; ++p) {
    const int logical = p <= N::big_channels - 3 * physical ? 4 : 3;
    out << text_of("PCHAN %s %d PRI %d - IO %d\n", components[(p - 1) % 3], p, p, logical);
    for (int k = 0; k < logical; ++k) out << lchan(components[(p - 1) % 3], code_of(channel++), rates[k]);
  }
}

// WALK: epochs of a few days each, a day apart, with one sensor, digitizer
// and datalogger.
void write_walk(const std::filesystem::path& dir) {
  std::ofstream out = open_table(dir, "WALK.tbl");
  out << "SCODE WALK XB 46.0000 8.0000 500.0 \"Bench Station Of Many Epochs\"\n";
  for (int e = 0; e < N::walk_epochs; ++e) {
    out << text_of("STINST 1 0 1 1 2010.%03d.0000 2010.%03d.1200\n", 3 * e + 1, 3 * e + 2);
    out << text_of("SENSOR RB%05d 1 0.0 3\n", big_sensors + 1);
    for (int c = 1; c <= 3; ++c) out << text_of("COMP %d 1 %s %s %d D\n", c, components[c - 1], orientations[c - 1], c);
    out << "DIGI ADWALK 3 0\n";
    for (int c = 1; c <= 3; ++c) out << text_of("CHAN AD 1 PRI %d %d +\n", c, c);
    out << "DATLOG RBDL0002 3\n";
    for (int c = 1; c <= 3; ++c) {
      out << text_of("PCHAN %s %d PRI %d - IO 3\n", components[c - 1], c, c);
      for (const char* band : {"C", "H", "L"})
        out << lchan(components[c - 1], std::string(band) + "H" + components[c - 1], band[0] == 'C' ? 200 : band[0] == 'H' ? 100 : 20);
    }
  }
}

}  // namespace

void write_respbuild_network(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  write_sensors(dir);
  write_dataloggers(dir);
  write_filters(dir);
  write_big(dir);
  write_walk(dir);
}

std::string respbuild_network_summary() {
  return text_of("BIG.tbl one epoch of %d logical channels (sensors of %d poles and %d zeros, FIR filters of %d, %d "
                 "and %d taps); WALK.tbl %d epochs of %d logical channels",
                 N::big_channels, N::poles, N::zeros, N::fir_taps[0], N::fir_taps[1], N::fir_taps[2], N::walk_epochs,
                 N::walk_channels);
}

}  // namespace bench
