#include "site_network.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "coefficient_file.h"
#include "text.h"

namespace bench {

// Success is tested right after opening, so callers can write without a check of their own;
// failure ends the process with status 1.
std::ofstream open_table(const std::filesystem::path& dir, const char* name) {
  std::ofstream out(dir / name);
  if (!out) {
    std::fprintf(stderr, "respdb-bench-generate: cannot write %s\n", (dir / name).c_str());
    std::exit(1);
  }
  return out;
}

namespace {

using respdb::text_of;

// The FIR filters of every decimation chain: a short first stage halving
// the rate, then a longer final one halving it again.
constexpr int fir_taps[2] = {33, 65};
constexpr int recorded_rates[3] = {100, 40, 1};

// Each station has a broadband sensor of its own and a thermometer, a line
// driver and a datalogger whose one board digitizes its four channels, all
// valid from 2000 on; every recorded rate has its decimation chain.
void write_hardware(const std::filesystem::path& dir, int stations) {
  std::ofstream sensors = open_table(dir, "sensor.tbl");
  std::ofstream filamps = open_table(dir, "filamp.tbl");
  std::ofstream dataloggers = open_table(dir, "datlog.tbl");
  for (int s = 1; s <= stations; ++s) {
    sensors << text_of("SENSOR STS2 BB%05d 2000.001.0000 2599.365.2359 3\n", s);
    for (const char* component : {"Z", "N", "E"})
      sensors << "COMP " << component
              << " VELOCITY M/S 1500.0 1.0 4\nCZ 0.0 0.0\nCZ 0.0 0.0\nCP -0.037 0.037\nCP -0.037 -0.037\n";
    sensors << text_of("SENSOR THERMO TH%05d 2000.001.0000 2599.365.2359 1\n", s);
    sensors << "COMP T TEMPERATURE DEGC 1.0 0.0 1\nLP BUTTERWORTH 1 0.1 0.7\n";
    filamps << text_of("PREAMP DRIVER LD%05d 2000.001.0000 2599.365.2359 1\nCHAN 1 1.0 1.0 0\n", s);
    dataloggers << text_of("DATLOG Q330 DL%05d 1.0 2000.001.0000 2599.365.2359 1\n", s);
    dataloggers << text_of("BOARD 1 DL%05d-B1 4\n", s);
    for (int m = 1; m <= 4; ++m) dataloggers << text_of("MODULE %d 419430.0\n", m);
  }
  write_decimation_chains(dir, "BSF", "BENCH", recorded_rates, fir_taps, 0.0);
}

// Three seismic physical channels with an HH, BH and LH channel each, fed by
// the broadband sensor directly; a state-of-health channel fed by the
// thermometer through the line driver.
void write_station(std::ofstream& out, int s) {
  out << text_of("SCODE S%05d XB %.4f %.4f %.1f \"Bench Station %d\"\n", s, 40.0 + s * 0.001, 10.0 + s * 0.001,
                 100.0 + s % 900, s);
  out << "STINST 2 1 1 1 2010.001.0000 2599.365.2359\n";
  out << text_of("SENSOR BB%05d 1 0.0 3\n", s);
  out << "COMP 1 1 Z 0.0 -90.0 1 D\nCOMP 2 1 N 0.0 0.0 2 D\nCOMP 3 1 E 90.0 0.0 3 D\n";
  out << text_of("SENSOR TH%05d 2 0.0 1\nCOMP 1 1 T 0.0 0.0 1 F\n", s);
  out << text_of("PREAMP LD%05d 1\nCHAN LD 1 1 4\n", s);
  out << text_of("DIGI AD%05d 3 1\n", s);
  for (int c = 1; c <= 4; ++c) out << text_of("CHAN AD 1 %s %d %d +\n", c < 4 ? "PRI" : "AUX", c, c);
  out << text_of("DATLOG DL%05d 4\n", s);
  for (const char* component : {"Z", "N", "E"}) {
    const int c = component[0] == 'Z' ? 1 : component[0] == 'N' ? 2 : 3;
    out << text_of("PCHAN %s %d PRI %d - IO 3\n", component, c, c);
    out << text_of("LCHAN %s HH%s 100.0 1.0 0.0001 CG BENCH_100 MSEED STEIM2 4096\n", component, component);
    out << text_of("LCHAN %s BH%s 40.0 1.0 0.0001 CG BENCH_40 MSEED STEIM2 4096\n", component, component);
    out << text_of("LCHAN %s LH%s 1.0 0.02 0.0001 CG BENCH_1 MSEED STEIM1 4096\n", component, component);
  }
  out << "PCHAN T 4 AUX 4 - IO 1\nLCHAN T LKO 1.0 0.0 0.0001 CG BENCH_1 MSEED STEIM1 512\n";
}

}  // namespace

void write_decimation_chains(const std::filesystem::path& dir, const std::string& fir, const std::string& sequence,
                             std::span<const int> rates, std::span<const int> taps, double gain_frequency) {
  const std::filesystem::path coeff = dir / "coeff";
  std::filesystem::create_directories(coeff);
  for (int n : taps)
    write_coefficient_file(coeff, text_of("%s.%d", fir.c_str(), n), text_of("%s_%d", fir.c_str(), n), n, 0.2);
  std::ofstream out = open_table(dir, "filter.tbl");
  for (int rate : rates) {
    out << text_of("FIRFS %s_%d %zu\n", sequence.c_str(), rate, taps.size());
    double in = rate * static_cast<double>(1 << taps.size());
    for (int n : taps) {
      out << text_of("  FILTER 1.0 %.1f COUNTS COUNTS 3\n", gain_frequency);
      out << text_of("    INPUT %g Hz %g 0\n", in, in / 2);
      out << text_of("    DELAY %.6g %.6g\n", (n - 1) / 2.0 / in, (n - 1) / 2.0 / in);
      out << text_of("    FIR %s.%d A 1.0\n", fir.c_str(), n);
      in /= 2;
    }
    out << text_of("GAIN 1.0 %.1f\n", gain_frequency);
  }
}

void write_site_network(const std::filesystem::path& dir, int stations) {
  // The directory must exist before the first open_table call, which creates only the file and
  // exits when it can't.
  std::filesystem::create_directories(dir);
  write_hardware(dir, stations);
  std::ofstream network = open_table(dir, "network.tbl");
  for (int s = 1; s <= stations; ++s) write_station(network, s);
}

}  // namespace bench
