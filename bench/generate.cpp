// respdb-bench-generate: writes a large synthetic network as table files, for
// timing the loaders. The same arguments always give the same files: every
// file draws from its own generator with a fixed seed, and numbers are made
// from the generator's raw output (the standard fixes mt19937's sequence, not
// that of its distributions).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "coefficient_file.h"
#include "respbuild_network.h"
#include "site_network.h"
#include "text.h"

namespace {

using respdb::text_of;

// The random source of one table file. Each call advances the same engine, so adding, dropping or
// moving a draw changes everything that file receives afterwards.
class Draw {
 public:
  explicit Draw(std::uint32_t seed) : engine_(seed) {}
  // Both ends are included: between(1, 6) takes the remainder by 6, which is 0 to 5, and adds 1.
  // high must not be below low.
  int between(int low, int high) { return low + static_cast<int>(engine_() % static_cast<unsigned>(high - low + 1)); }
  bool one_in(int n) { return between(1, n) == 1; }
  // A number with `decimals` digits after the point, as an operator writes it.
  double real(double low, double high, int decimals = 4) {
    double scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // Counts the steps between the ends, both of which can come up: real(0.5, 1, 3) has 500 steps
    // and so 501 values, 0.500 to 1.000. The range times the scale must fit 32 bits with room for
    // the added 1.
    const auto steps = static_cast<std::uint32_t>((high - low) * scale);
    return low + static_cast<double>(engine_() % (steps + 1)) / scale;
  }

 private:
  std::mt19937 engine_;
};

// A table-file date word YYYY.DDD.HHMM.
std::string date_word(int year, int day, int hour, int minute) {
  // Zero padding keeps the width fixed: year 1999, day 7, 03:05 gives 1999.007.0305.
  return text_of("%04d.%03d.%02d%02d", year, day, hour, minute);
}

struct Period {
  std::string on;
  std::string off;
};

// Half of the equipment is still in service (the far-future year 2599).
Period period(Draw& draw) {
  const int year = draw.between(1985, 2020);
  Period p{date_word(year, draw.between(1, 365), draw.between(0, 23), draw.between(0, 59)), {}};
  // The closing year is at least one after the opening year, so a period cannot end before it
  // starts, whatever days are drawn. Days stop at 365 so that they exist in every year.
  p.off = draw.one_in(2) ? "2599.365.2359"
                         : date_word(year + draw.between(1, 5), draw.between(1, 365), draw.between(0, 23),
                                     draw.between(0, 59));
  return p;
}

// Owns one output file from construction to the end of its scope. Failure to open or close it
// exits the program, so the writers below carry no error handling. It is handed on by reference,
// since a copy would close the same file again.
class TableWriter {
 public:
  TableWriter(const std::filesystem::path& dir, const char* name) : path_(dir / name) {
    file_ = std::fopen(path_.c_str(), "w");
    if (!file_) {
      std::fprintf(stderr, "respdb-bench-generate: cannot write %s\n", path_.c_str());
      std::exit(1);
    }
  }
  ~TableWriter() {
    // Text still buffered is written out here, so a full disk may come to light only at this
    // point.
    if (std::fclose(file_) != 0) {
      std::fprintf(stderr, "respdb-bench-generate: cannot write %s\n", path_.c_str());
      std::exit(1);
    }
  }
  void line(const std::string& text) {
    std::fputs(text.c_str(), file_);
    std::fputc('\n', file_);
  }

 private:
  std::filesystem::path path_;
  std::FILE* file_;
};

// ---- poly.tbl -------------------------------------------------------------

std::string coefficients(Draw& draw, int count) {
  std::string words;
  // Dividing by k + 1 shrinks the later terms: the fourth lies within -0.5 and 0.5. Each word
  // brings its own leading space, so callers put the result directly after the count.
  for (int k = 0; k < count; ++k) words += text_of(" %.6g", draw.real(-2, 2, 6) / (k + 1));
  return words;
}

std::vector<std::string> polynomial_names(int count) {
  std::vector<std::string> names;
  // Both poly.tbl and the PN lines of sensor.tbl take their names from this list, which keeps the
  // references between them matched.
  for (int n = 1; n <= count; ++n) names.push_back(text_of("BENCH_POLY_%04d", n));
  return names;
}

void write_poly(const std::filesystem::path& dir, const std::vector<std::string>& names) {
  // With a seed per writer, a part picked by --only does not depend on which other parts are
  // written.
  Draw draw(81);
  TableWriter out(dir, "poly.tbl");
  out.line("# Synthetic polynomial responses, referred to by name from sensor.tbl.");
  for (const std::string& name : names) {
    // Drawn once and kept, because the line states the count before listing that many
    // coefficients.
    const int nb_coeff = draw.between(2, 20);
    // Negating the first limit puts it between -50 and -1 and the second between 1 and 50, so the
    // lower is below the upper.
    out.line(text_of("POLY %s MACLAURIN %.4f %.4f %.6f %d%s", name.c_str(), -draw.real(1, 50), draw.real(1, 50),
                     draw.real(0, 0.01, 6), nb_coeff, coefficients(draw, nb_coeff).c_str()));
  }
}

// ---- datlog.tbl -----------------------------------------------------------

// Exactly `modules` module lines, in dataloggers of 1 to 6 boards of 1 to 16
// modules each.
int write_datlog(const std::filesystem::path& dir, int modules, int serial_base) {
  Draw draw(71);
  TableWriter out(dir, "datlog.tbl");
  out.line(text_of("# Synthetic dataloggers: %d modules in all.", modules));
  const char* types[] = {"Q330HR", "CENTAUR", "REFTEK130", "TAURUS", "OBSIDIAN"};
  int written = 0, dataloggers = 0;
  while (written < modules) {
    // Boards are settled before anything is printed, because the DATLOG line above them states how
    // many follow.
    std::vector<int> boards;
    for (int b = draw.between(1, 6); b > 0 && written < modules; --b) {
      // The last board is cut to what is left. With 20 modules and draws of 12 and 16, the boards
      // get 12 and 8, and the loop stops even if more boards were due.
      boards.push_back(std::min(draw.between(1, 16), modules - written));
      written += boards.back();
    }
    ++dataloggers;
    const Period p = period(draw);
    // Counts from serial_base + 1: base 0 starts at DL000001, base 100000 at DL100001.
    const std::string sn = text_of("DL%06d", serial_base + dataloggers);
    out.line(text_of("DATLOG %s %s FW%d.%d.%d %s %s %zu", types[draw.between(0, 4)], sn.c_str(), draw.between(1, 4),
                     draw.between(0, 9), draw.between(0, 99), p.on.c_str(), p.off.c_str(), boards.size()));
    for (std::size_t b = 0; b < boards.size(); ++b) {
      out.line(text_of("  BOARD %zu %s-B%zu %d", b + 1, sn.c_str(), b + 1, boards[b]));
      for (int m = 1; m <= boards[b]; ++m) out.line(text_of("    MODULE %d %.1f", m, draw.real(1e5, 1e6, 1)));
    }
  }
  return dataloggers;
}

// ---- stage lines, sensor.tbl and filamp.tbl -------------------------------

std::string filter_line(Draw& draw, const char* keyword, double low, double high) {
  // low and high bound the fourth word of the line. The callers pass 0.001 to 1 for HP and 10 to
  // 500 for LP, so the two ranges do not meet.
  const char* kinds[] = {"BUTTERWORTH", "BESSEL", "CHEBYSHEV"};
  return text_of("    %s %s %d %.4f %.3f", keyword, kinds[draw.between(0, 2)], draw.between(1, 8),
                 draw.real(low, high), draw.real(0.5, 1, 3));
}

std::string pole_zero_line(Draw& draw, const char* keyword) {
  // The first number is zero or negative, which keeps a pole's real part out of the right
  // half-plane.
  return text_of("    %s %.6f %.6f", keyword, -draw.real(0, 500, 6), draw.real(-500, 500, 6));
}

// A sensor component's stages: the analogue poles and zeros, sometimes a
// filter on either side and a polynomial stored by curveload.
std::vector<std::string> sensor_stages(Draw& draw, const std::vector<std::string>& polynomials) {
  // Gives 3 to 12 lines. It must not come back empty, since write_sensor loops until its stage
  // lines are used up and each component has to use some.
  std::vector<std::string> lines;
  if (draw.one_in(2)) lines.push_back(filter_line(draw, "HP", 0.001, 1));
  for (int n = draw.between(2, 6); n > 0; --n) lines.push_back(pole_zero_line(draw, "CP"));
  for (int n = draw.between(1, 3); n > 0; --n) lines.push_back(pole_zero_line(draw, "CZ"));
  if (draw.one_in(2)) lines.push_back(filter_line(draw, "LP", 10, 500));
  if (draw.one_in(3))
    lines.push_back("    PN " + polynomials[static_cast<std::size_t>(draw.between(0, int(polynomials.size()) - 1))]);
  return lines;
}

// A filter-amplifier channel's stages, its polynomial written on the line.
std::vector<std::string> channel_stages(Draw& draw) {
  // Gives 1 to 7 lines; the LP line is there in every case, so write_filamp's loop makes progress
  // with each channel.
  std::vector<std::string> lines;
  if (draw.one_in(2)) lines.push_back(filter_line(draw, "HP", 0.001, 1));
  lines.push_back(filter_line(draw, "LP", 10, 500));
  for (int n = draw.between(0, 2); n > 0; --n) lines.push_back(pole_zero_line(draw, "CP"));
  for (int n = draw.between(0, 2); n > 0; --n) lines.push_back(pole_zero_line(draw, "CZ"));
  if (draw.one_in(2)) {
    const int nb_coeff = draw.between(2, 8);
    lines.push_back(text_of("    PN MACLAURIN %.4f %.4f %.6f %d%s", -draw.real(1, 10), draw.real(1, 10),
                            draw.real(0, 0.01, 6), nb_coeff, coefficients(draw, nb_coeff).c_str()));
  }
  return lines;
}

// A component or channel with the stage lines below it. The count is left off the line because
// owners_for may still shorten the stages.
struct Owner {
  std::string line;  // without its stage count
  std::vector<std::string> stages;
};

// Takes owners from `make` until `stage_lines` stage lines are written; the
// last owner's stages are cut to fit.
template <typename MakeOwner>
std::vector<Owner> owners_for(int& stage_lines, int at_most, MakeOwner make) {
  // stage_lines is the caller's remaining budget, lowered in place, so it carries over from one
  // sensor or amplifier to the next. With 10 left and owners of 7 and 6 stages, the second is cut
  // to 3 and the budget reaches 0.
  std::vector<Owner> owners;
  while (stage_lines > 0 && static_cast<int>(owners.size()) < at_most) {
    // make receives the owner's number, counted from 1.
    owners.push_back(make(static_cast<int>(owners.size()) + 1));
    auto& stages = owners.back().stages;
    if (static_cast<int>(stages.size()) > stage_lines) stages.resize(static_cast<std::size_t>(stage_lines));
    stage_lines -= static_cast<int>(stages.size());
  }
  return owners;
}

void write_owners(TableWriter& out, const std::vector<Owner>& owners) {
  for (const Owner& o : owners) {
    // Taken after any cutting, so the count agrees with the lines that follow.
    out.line(text_of("%s %zu", o.line.c_str(), o.stages.size()));
    for (const std::string& s : o.stages) out.line(s);
  }
}

int write_sensor(const std::filesystem::path& dir, int stage_lines, const std::vector<std::string>& polynomials,
                 int serial_base) {
  Draw draw(51);
  TableWriter out(dir, "sensor.tbl");
  out.line(text_of("# Synthetic sensors: %d stage lines in all.", stage_lines));
  const char* names[] = {"STS2", "CMG3T", "TRILLIUM120", "L4C", "EPISENSOR"};
  const char* units[] = {"M/S", "M/S", "M/S**2", "M"};
  const char* channels[] = {"Z", "N", "E"};
  int sensors = 0;
  while (stage_lines > 0) {
    // Built before the SENSOR line, which needs their number. The limit of 3 matches the channels
    // array that i - 1 indexes; raising it means adding names there.
    std::vector<Owner> components = owners_for(stage_lines, 3, [&](int i) {
      return Owner{text_of("  COMP %s VEL %s %.2f %.3f", channels[i - 1], units[draw.between(0, 3)],
                           draw.real(100, 3000, 2), draw.real(0.01, 10, 3)),
                   sensor_stages(draw, polynomials)};
    });
    ++sensors;
    const Period p = period(draw);
    out.line(text_of("SENSOR %s SE%06d %s %s %zu", names[draw.between(0, 4)], serial_base + sensors, p.on.c_str(),
                     p.off.c_str(),
                     components.size()));
    write_owners(out, components);
  }
  return sensors;
}

int write_filamp(const std::filesystem::path& dir, int stage_lines, int serial_base) {
  Draw draw(41);
  TableWriter out(dir, "filamp.tbl");
  out.line(text_of("# Synthetic filter-amplifiers: %d stage lines in all.", stage_lines));
  const char* names[] = {"PREAMP3", "FA100", "AMPX"};
  int filamps = 0;
  while (stage_lines > 0) {
    // The channel limit is drawn anew for each amplifier, and the channels draw from the same
    // engine. An amplifier falls short of its limit when the stage lines run out.
    std::vector<Owner> channels = owners_for(stage_lines, draw.between(1, 6), [&](int i) {
      return Owner{text_of("  CHAN %d %.3f %.3f", i, draw.real(1, 1000, 3), draw.real(0.1, 50, 3)),
                   channel_stages(draw)};
    });
    ++filamps;
    const Period p = period(draw);
    out.line(text_of("PREAMP %s FA%06d %s %s %zu", names[draw.between(0, 2)], serial_base + filamps, p.on.c_str(),
                     p.off.c_str(),
                     channels.size()));
    write_owners(out, channels);
  }
  return filamps;
}

// ---- filter.tbl and its coefficient files -----------------------------------

// Sequences of up to 5 filters, each with a FIR filter of its own that is new
// to the database, read from a coefficient file of `taps` taps (the last one
// takes what remains), until `coefficients` coefficient lines are written.
int write_filter(const std::filesystem::path& dir, int coefficients, int taps) {
  Draw draw(31);
  const std::filesystem::path coeff = dir / "coeff";
  // write_coefficient_file does not make its folder, so it has to exist before the first filter.
  std::filesystem::create_directories(coeff);
  TableWriter out(dir, "filter.tbl");
  out.line(text_of("# Synthetic filter sequences: %d FIR coefficients in all.", coefficients));
  int firs = 0, sequences = 0;
  while (coefficients > 0) {
    std::vector<int> filters;
    for (int f = draw.between(1, 5); f > 0 && coefficients > 0; --f) {
      // With 2500 coefficients and 1000 taps, the filters get 1000, 1000 and 500.
      filters.push_back(std::min(taps, coefficients));
      coefficients -= filters.back();
    }
    out.line(text_of("FIRFS BENCH_SEQ_%05d %zu", ++sequences, filters.size()));
    // Starts afresh for each sequence and halves after every filter, so five filters take in 3200,
    // 1600, 800, 400 and 200.
    double rate = 3200;
    for (int n : filters) {
      // The name is complete before the stem is formed, so both carry the same number: BNF.00001
      // is stored under BNF_00001.
      const std::string name = text_of("BNF.%05d", ++firs), stem = text_of("BNF_%05d", firs);
      // The cut-off is at most a quarter of the input rate, which is the Nyquist frequency once
      // the rate has been halved.
      bench::write_coefficient_file(coeff, name, stem, n, draw.real(0.05, 0.25, 3));
      out.line("  FILTER 1.0 1.0 COUNTS COUNTS 3");
      out.line(text_of("    INPUT %g Hz %g 0", rate, rate / 2));
      // A symmetric filter delays by half its length, (n - 1) / 2 samples: 1000 taps at 3200 Hz
      // give 499.5 / 3200, or 0.156094 s.
      out.line(text_of("    DELAY %.6g %.6g", (n - 1) / 2.0 / rate, (n - 1) / 2.0 / rate));
      out.line(text_of("    FIR %s %s 1.0", name.c_str(), "A"));
      rate /= 2;
    }
    // Closes the sequence and is not part of the filter count on the FIRFS line.
    out.line(text_of("GAIN %.1f 1.0", draw.real(1e5, 1e6, 1)));
  }
  return firs;
}

int usage() {
  // Returns the exit status rather than exiting, so main can end with return usage().
  std::fprintf(stderr,
               "usage: respdb-bench-generate [--modules N] [--stages N] [--polynomials N]\n"
               "                             [--coefficients N] [--taps N] [--stations N]\n"
               "                             [--serial-base N] [--only PART]... DIR\n\n"
               "Writes datlog.tbl (N module lines, default 100000), sensor.tbl and filamp.tbl\n"
               "(N stage lines each, default 100000), poly.tbl (default 200 polynomials,\n"
               "which the PN lines of sensor.tbl name) and filter.tbl with its coefficient\n"
               "files in DIR/coeff (N coefficient lines in all, default 100000, in FIR\n"
               "filters of --taps each, default 1000) into DIR, into DIR/site a station\n"
               "file of N stations (default 2000) with the table files of what it attaches,\n"
               "and into DIR/respbuild the station epochs that respbuild and epochrun are\n"
               "timed on.\n\n"
               "--serial-base N numbers the dataloggers, sensors and filter-amplifiers from\n"
               "N + 1, so that the file can be loaded beside one of the default numbering.\n"
               "--only PART (poly, datlog, sensor, filamp, filter, site, respbuild; may\n"
               "repeat) writes that part alone.\n");
  return 2;
}

// The words --only accepts. They must match those main passes to wanted; a part left out here
// could not be picked alone.
const std::set<std::string> parts = {"poly", "datlog", "sensor", "filamp", "filter", "site", "respbuild"};

}  // namespace

int main(int argc, char** argv) {
  int modules = 100000, stages = 100000, polynomials = 200, coefficients = 100000, taps = 1000, stations = 2000;
  int serial_base = 0;
  std::set<std::string> only;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Points at the variable a counting option sets, or is null for any other word. Such an option
    // without a number after it matches none of the branches below and ends in usage.
    int* count = a == "--modules"        ? &modules
                 : a == "--stages"       ? &stages
                 : a == "--polynomials"  ? &polynomials
                 : a == "--coefficients" ? &coefficients
                 : a == "--taps"         ? &taps
                 : a == "--stations"     ? &stations
                                         : nullptr;
    if (count && i + 1 < argc) {
      *count = std::atoi(argv[++i]);
      // Zero, negative numbers and words that are no number, which atoi reads as 0, are refused.
      // Picking a polynomial by index relies on there being at least one.
      if (*count < 1) return usage();
    } else if (a == "--serial-base" && i + 1 < argc) {
      serial_base = std::atoi(argv[++i]);
      if (serial_base < 0) return usage();
    } else if (a == "--only" && i + 1 < argc && parts.count(argv[i + 1])) {
      only.insert(argv[++i]);
    } else if (!count && dir.empty() && a[0] != '-') {
      // Taken once: a second plain word finds dir filled and ends in usage.
      dir = a;
    } else {
      return usage();
    }
  }
  if (dir.empty()) return usage();
  std::filesystem::create_directories(dir);
  // Without any --only, every part is written.
  auto wanted = [&only](const char* part) { return only.empty() || only.count(part) > 0; };

  // One line for the table files, one for each folder.
  const std::vector<std::string> names = polynomial_names(polynomials);
  std::vector<std::string> written;
  if (wanted("poly")) {
    write_poly(dir, names);
    written.push_back(text_of("poly.tbl %d polynomials", polynomials));
  }
  if (wanted("datlog")) {
    const int dataloggers = write_datlog(dir, modules, serial_base);
    written.push_back(text_of("datlog.tbl %d dataloggers, %d modules", dataloggers, modules));
  }
  if (wanted("sensor")) {
    // The names are passed even when this run leaves out poly.tbl, so sensor.tbl can refer to
    // polynomials written by another run with the same --polynomials.
    const int sensors = write_sensor(dir, stages, names, serial_base);
    written.push_back(text_of("sensor.tbl %d sensors, %d stage lines", sensors, stages));
  }
  if (wanted("filamp")) {
    const int filamps = write_filamp(dir, stages, serial_base);
    written.push_back(text_of("filamp.tbl %d filter-amplifiers, %d stage lines", filamps, stages));
  }
  if (wanted("filter")) {
    const int firs = write_filter(dir, coefficients, taps);
    written.push_back(text_of("filter.tbl %d FIR filters, %d coefficients", firs, coefficients));
  }
  // Nothing is printed here when --only picks just the site or respbuild folder; each of those
  // reports on a line of its own.
  if (!written.empty()) {
    std::string line;
    for (const std::string& w : written) line += (line.empty() ? "" : "; ") + w;
    std::printf("%s: %s\n", dir.c_str(), line.c_str());
  }
  if (wanted("site")) {
    // The station count is the one setting handed on here; --serial-base does not reach the site
    // or respbuild folders.
    bench::write_site_network(std::filesystem::path(dir) / "site", stations);
    std::printf("%s/site: network.tbl %d stations, %d logical channels, and the hardware they attach\n", dir.c_str(),
                stations, stations * bench::logical_channels_per_station);
  }
  if (wanted("respbuild")) {
    bench::write_respbuild_network(std::filesystem::path(dir) / "respbuild");
    std::printf("%s/respbuild: %s\n", dir.c_str(), bench::respbuild_network_summary().c_str());
  }
  return 0;
}
