// respdb-bench-respbuild: respbuild and epochrun on the generated station
// epochs of respdb-bench-generate's DIR/respbuild, on SQLite and, when
// RESPDB_BENCH_PG_CONNECT is set, on that PostgreSQL database (emptied).
//
// respbuild: the document of BIG's one epoch of a thousand logical channels,
// each with a sensor of a dozen poles and a chain of three FIR filters of a
// few hundred taps: the time from start to exit (reading the database,
// assembling the responses, writing the document) and the peak resident set.
// epochrun: the walk over WALK's hundred epochs, one respbuild run each,
// against respbuild alone on one of them.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "child.h"
#include "postgres.h"
#include "report.h"
#include "respbuild_network.h"
#include "text.h"

#ifndef RESPDB_BENCH_PROGRAMS
// The build can define the programs' folder; otherwise it is the current one, unless --programs
// names another.
#define RESPDB_BENCH_PROGRAMS "."
#endif

namespace {

namespace fs = std::filesystem;
using bench::ChildRun;
using bench::Environment;
using bench::RespbuildNetwork;
using respdb::text_of;

struct Options {
  fs::path data, work, programs = RESPDB_BENCH_PROGRAMS;
  int repeat = 1;
  bool respbuild = false, epochrun = false;
};

const std::vector<std::string> big_epoch = {"BIG.XB", "2010/01/01", "00:00:00"};
const std::vector<std::string> walk_range = {"WALK.XB", "2010/01/01", "00:00:00", "2010/12/31", "00:00:00"};
// The same start as walk_range, so the run alone is on one of the epochs that epochrun walks.
const std::vector<std::string> walk_first_epoch = {"WALK.XB", "2010/01/01", "00:00:00"};

ChildRun run_checked(const Options& o, const fs::path& dir, const std::string& program, const Environment& env,
                     const std::vector<std::string>& arguments = {}) {
  return bench::run_checked(o.programs / program, dir, env, arguments);
}

struct Backend {
  std::string name;
  Environment env;
  std::function<void()> fresh;  // an empty database with the schema
};

// The hardware, the filter sequences and both stations.
void load_network(const Options& o, const fs::path& dir, const Backend& b) {
  // Comes first, since it discards whatever the database held. The loaders after it are run in
  // dir, into which run has copied the data.
  b.fresh();
  for (const char* program : {"probeload", "recload", "stageload"}) run_checked(o, dir, program, b.env);
  run_checked(o, dir, "siteload", b.env, {"BIG"});
  run_checked(o, dir, "siteload", b.env, {"WALK"});
}

// Counts lines, not matches: two on one line count once. A file that cannot be opened gives 0,
// which measure then reports as a wrong number of responses.
std::size_t occurrences(const fs::path& file, const std::string& text) {
  std::ifstream in(file);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

// Compares seconds alone and keeps the whole run, so the CPU time and peak memory shown belong to
// the fastest run and need not be the lowest seen.
void keep_fastest(std::optional<ChildRun>& best, const ChildRun& run) {
  if (!best || run.seconds < best->seconds) best = run;
}

// An empty optional means the section was not asked for; the print functions then leave out the
// backend's row.
struct Figures {
  std::optional<ChildRun> big, walk, one_epoch;
  std::uintmax_t document_bytes = 0;
};

Figures measure(const Options& o, const fs::path& dir, const Backend& b) {
  Figures f;
  // Loaded once, outside the timed runs; all rounds read the same database.
  load_network(o, dir, b);
  Environment env = b.env;
  // epochrun finds respbuild on the search path.
  env.emplace_back("PATH", o.programs.string() + ":/usr/local/bin:/usr/bin:/bin");
  const fs::path out = dir / "out";
  for (int round = 0; round < o.repeat; ++round) {
    if (o.respbuild) {
      // Emptied in each round, so that a document left by an earlier run cannot pass the check
      // below.
      fs::remove_all(out);
      fs::create_directories(out);
      keep_fastest(f.big, run_checked(o, out, "respbuild", env, big_epoch));
      const fs::path document = out / "XB.BIG.20100101T000000.xml";
      const std::size_t responses = occurrences(document, "<Response>");
      // Keeps a run that wrote too few or too many responses from being reported as a time: the
      // throw drops all of this backend's figures.
      if (responses != RespbuildNetwork::big_channels)
        throw std::runtime_error(text_of("respbuild wrote %zu responses of %d channels on %s", responses,
                                         RespbuildNetwork::big_channels, b.name.c_str()));
      f.document_bytes = fs::file_size(document);
    }
    if (o.epochrun) {
      fs::remove_all(out);
      fs::create_directories(out);
      keep_fastest(f.one_epoch, run_checked(o, out, "respbuild", env, walk_first_epoch));
      // Cleared again, since the count below must see only what epochrun leaves.
      fs::remove_all(out);
      fs::create_directories(out);
      keep_fastest(f.walk, run_checked(o, out, "epochrun", env, walk_range));
      // Counts every entry of out, so an extra file there fails the check just as a missing
      // document does.
      const auto documents = static_cast<int>(std::distance(fs::directory_iterator(out), fs::directory_iterator()));
      if (documents != RespbuildNetwork::walk_epochs)
        throw std::runtime_error(text_of("epochrun left %d documents for %d epochs on %s", documents,
                                         RespbuildNetwork::walk_epochs, b.name.c_str()));
    }
  }
  fs::remove_all(out);
  return f;
}

std::string ms(double seconds) { return text_of("%.1f", 1e3 * seconds); }

void print_respbuild(const std::vector<std::pair<std::string, Figures>>& figures) {
  using N = RespbuildNetwork;
  std::printf("\nrespbuild: one station epoch of %d logical channels, each a sensor of %d poles and %d zeros\n"
              "and a filter sequence of three FIR filters of %d, %d and %d taps; from start to exit\n\n",
              N::big_channels, N::poles, N::zeros, N::fir_taps[0], N::fir_taps[1], N::fir_taps[2]);
  // A run of 5 s over 1000 channels would show as 5.00 ms per channel. The document is given in MB
  // of 1e6 bytes, the memory in MiB.
  bench::Table table({"backend", "seconds", "cpu s", "ms per channel", "peak RSS", "document"});
  for (const auto& [backend, f] : figures)
    if (f.big)
      table.add({backend, text_of("%.2f", f.big->seconds), text_of("%.2f", f.big->cpu_seconds),
                 text_of("%.2f", 1e3 * f.big->seconds / N::big_channels), bench::mib(f.big->peak_rss_kib),
                 text_of("%.1f MB", static_cast<double>(f.document_bytes) / 1e6)});
  table.note("cpu s is the time the process itself ran; on a busy machine seconds runs ahead of it.");
  table.print();
}

void print_epochrun(const std::vector<std::pair<std::string, Figures>>& figures) {
  using N = RespbuildNetwork;
  std::printf("\nepochrun: one station's %d epochs of %d logical channels each, respbuild run for every one\n\n",
              N::walk_epochs, N::walk_channels);
  bench::Table table({"backend", "epochrun s", "ms per epoch", "respbuild alone ms", "per epoch / alone",
                      "peak RSS"});
  for (const auto& [backend, f] : figures)
    if (f.walk && f.one_epoch) {
      // For example, 20 s over 100 epochs is 200 ms per epoch; against 160 ms for respbuild alone
      // the ratio is 1.25. The excess holds epochrun's own work, but also any difference between
      // the first epoch and the others.
      const double per_epoch = f.walk->seconds / N::walk_epochs;
      table.add({backend, text_of("%.2f", f.walk->seconds), ms(per_epoch), ms(f.one_epoch->seconds),
                 text_of("%.2f", per_epoch / f.one_epoch->seconds), bench::mib(f.walk->peak_rss_kib)});
    }
  table.note("respbuild alone: one run on the first of these epochs. peak RSS: the largest of epochrun and the");
  table.note("respbuild runs it waited for.");
  table.print();
}

Backend sqlite_backend(const fs::path& dir, const Options& o) {
  const fs::path db = dir / "respbuild.db";
  Backend b{"SQLite " + std::string(sqlite3_libversion()), bench::sqlite_environment(db), {}};
  // o is held by reference and must outlive the Backend; dir, db and env are copied, since the
  // locals here are gone by the time fresh is called.
  b.fresh = [&o, dir, db, env = b.env] {
    // The -wal and -shm files belong to the old database and must go with it, or a leftover log
    // would lie beside the new one. Removing a missing file is no error, so a first run passes
    // too.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
    run_checked(o, dir, "respdb-init", env);
  };
  return b;
}

// Exits with 2, which sets a wrong command line apart from the 1 of a failed measurement.
[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: respdb-bench-respbuild --data DIR --work DIR [--section respbuild|epochrun]...\n"
               "                              [--repeat N] [--programs DIR]\n\n"
               "Times respbuild on the epoch of BIG.tbl and epochrun over the epochs of WALK.tbl\n"
               "(made by respdb-bench-generate into its respbuild folder) on SQLite and, when\n"
               "RESPDB_BENCH_PG_CONNECT is set, on that PostgreSQL database, which it empties\n"
               "(RESPDB_BENCH_PG_PASSWORD, RESPDB_USER). Each time the fastest of N runs.\n");
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  auto section = [&](const std::string& name) {
    if (name == "respbuild")
      o.respbuild = true;
    else if (name == "epochrun")
      o.epochrun = true;
    else
      usage();
  };
  bench::read_options(argc, argv,
                      {{"--data", [&](const std::string& v) { o.data = fs::absolute(v); }},
                       {"--work", [&](const std::string& v) { o.work = fs::absolute(v); }},
                       {"--programs", [&](const std::string& v) { o.programs = fs::absolute(v); }},
                       {"--repeat", [&](const std::string& v) { o.repeat = bench::rounds(v); }},
                       {"--section", section}},
                      {}, usage);
  if (o.data.empty() || o.work.empty()) usage();
  // Naming no section selects both, so at least one flag is set from here on.
  if (!o.respbuild && !o.epochrun) o.respbuild = o.epochrun = true;
  return o;
}

int run(const Options& o) {
  fs::create_directories(o.work);
  // The programs run on a copy, so data can serve again; files of the same name already in work
  // are replaced.
  fs::copy(o.data, o.work, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::vector<std::pair<std::string, Figures>> figures;
  const Backend sqlite = sqlite_backend(o.work, o);
  // Stands outside the try below, so a failure on SQLite ends the program through main before any
  // table is printed.
  figures.emplace_back(sqlite.name, measure(o, o.work, sqlite));

  const std::optional<bench::PostgresTarget> target = bench::postgres_target();
  std::string postgres_missing;
  if (target) {
    // A failure in connecting or measuring is kept as text, so the SQLite figures still print. The
    // PostgreSQL entry joins figures only once measure has returned, never half filled.
    try {
      bench::Postgres pg(target->alias, target->user, target->password);
      // fresh refers to pg, so this Backend must not be used beyond the block.
      Backend postgres{"PostgreSQL " + pg.server_version(), bench::postgres_environment(*target),
                       [&pg] { pg.recreate_schema(); }};
      figures.emplace_back(postgres.name, measure(o, o.work, postgres));
    } catch (const std::exception& e) {
      postgres_missing = e.what();
    }
  } else {
    postgres_missing = "RESPDB_BENCH_PG_CONNECT is not set";
  }
  if (o.respbuild) print_respbuild(figures);
  if (o.epochrun) print_epochrun(figures);
  if (!postgres_missing.empty()) std::printf("\nPostgreSQL: not measured (%s)\n", postgres_missing.c_str());
  // An unset variable is no failure and returns 0; a PostgreSQL database that was asked for but
  // not measured returns 1, even though the SQLite tables were printed.
  return target && !postgres_missing.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::start_launcher();
  const Options o = parse(argc, argv);
  try {
    return run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "respdb-bench-respbuild: %s\n", e.what());
    return 1;
  }
}
