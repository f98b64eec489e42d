// respdb-bench-scale: how a loader's cost grows with the database and with
// its table file.
//
// scaling: the cost per row of a loader run on a database that already holds
// a million rows of the same tables, against the same run on an empty
// database, each set against plain prepared inserts of the very rows the run
// wrote, into a database in the same state. With an index for every look-up,
// the loader's cost per row grows no faster than the raw insert's. On SQLite
// and, when RESPDB_BENCH_PG_CONNECT is set, on that PostgreSQL database
// (emptied), where the raw inserts are pipelined.
//
// memory: the peak resident set of recload on a generated datlog.tbl of about
// 100 MB and of about 1 GB, written into the scratch directory and removed
// after the run. A loader that streams its file holds the same memory at both
// sizes.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "child.h"
#include "postgres.h"
#include "report.h"
#include "rows.h"
#include "text.h"

#ifndef RESPDB_BENCH_PROGRAMS
#define RESPDB_BENCH_PROGRAMS "."
#endif
#ifndef RESPDB_BENCH_GENERATOR
#define RESPDB_BENCH_GENERATOR "respdb-bench-generate"
#endif

namespace {

namespace fs = std::filesystem;
using bench::ChildRun;
using bench::grouped;
using respdb::text_of;

struct Options {
  fs::path work, programs = RESPDB_BENCH_PROGRAMS, generator = RESPDB_BENCH_GENERATOR;
  int repeat = 1;
  long base_rows = 1000000;       // rows the grown database holds before the timed run
  long memory_modules = 37000000;  // module lines of the large datlog.tbl (about 1 GB); the small one a tenth
  bool scaling = false, memory = false;
};

// A loader with the generator's size option of its file and how many rows a
// unit of that size writes, so that the base file holds about `base_rows`.
struct ScalingCase {
  std::string program, table_file, generator_part, size_option;
  double rows_per_unit;
  std::vector<std::string> tables;  // parents first
};

const std::vector<ScalingCase> scaling_cases = {
    {"recload", "datlog.tbl", "datlog", "--modules", 1.154, {"Datalogger", "Datalogger_Board", "Datalogger_Module"}},
    {"condload",
     "filamp.tbl",
     "filamp",
     "--stages",
     2.64,
     {"D_Unit", "Filamp", "Filamp_PChannel", "Response", "Response_HP", "Response_LP", "Response_PZ", "Response_PN",
      "Response_PN_Data"}},
};

// The size of the timed file: the generator's default, 100,000 lines.
constexpr long timed_units = 100000;
// Numbers the timed file's equipment apart from the base file's.
constexpr long timed_serial_base = 500000;

using bench::run_checked;

void fresh_database(const Options& o, const fs::path& dir, const fs::path& db) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
  run_checked(o.programs / "respdb-init", dir, bench::sqlite_environment(db));
}

void generate(const Options& o, const fs::path& dir, const std::string& part, const std::string& size_option,
              long size, long serial_base = 0) {
  fs::create_directories(dir);
  run_checked(o.generator, dir, {},
              {"--only", part, size_option, std::to_string(size), "--serial-base", std::to_string(serial_base),
               dir.string()});
}

std::size_t total(const std::vector<std::int64_t>& counts) {
  std::size_t n = 0;
  for (auto c : counts) n += static_cast<std::size_t>(c);
  return n;
}

void keep_fastest(double& best, double seconds) {
  if (best == 0 || seconds < best) best = seconds;
}

// ---- scaling ----------------------------------------------------------------

struct OnDatabase {
  std::size_t holds = 0;  // rows of the loader's tables before the run
  std::size_t rows = 0;   // rows the run wrote
  double loader = 0, raw = 0;
  bench::Snapshot added;  // those rows, for the raw inserts on PostgreSQL
};

struct Scaling {
  const ScalingCase* loader;
  OnDatabase empty, grown;
};

// The scaling figures of one backend.
struct BackendScaling {
  std::string backend;  // its name and version
  std::string raw;      // how the raw inserts go
  std::vector<Scaling> figures;
};

// One state of the database, `base`: copied, the loader run on the timed
// file, then its rows inserted raw into another copy of `base`.
void measure_on(const Options& o, const ScalingCase& c, const fs::path& dir, const fs::path& base,
                OnDatabase& figures) {
  const fs::path loaded = dir / "loaded.db", raw = dir / "raw.db", timed = dir / "timed";
  for (int round = 0; round < o.repeat; ++round) {
    bench::copy_sqlite(base, loaded);
    const std::size_t before = total(bench::count_sqlite(loaded, c.tables));
    const ChildRun run = run_checked(o.programs / c.program, timed, bench::sqlite_environment(loaded));
    keep_fastest(figures.loader, run.seconds);
    if (round == 0) {
      figures.holds = before;
      figures.added = bench::read_sqlite_added(loaded, base, c.tables);
      figures.rows = bench::row_count(figures.added);
      if (figures.rows != total(bench::count_sqlite(loaded, c.tables)) - before)
        throw std::runtime_error(c.program + ": the rows it added could not be told from those it found");
    }
    bench::copy_sqlite(base, raw);
    keep_fastest(figures.raw, bench::insert_sqlite(raw, figures.added));
  }
}

// The same on PostgreSQL, the database emptied and, for the grown state,
// filled by the loader from `base_dir` before each timed run. The sequences
// start afresh on both backends, so the loader writes there the rows it wrote
// on SQLite, and those go in raw.
OnDatabase measure_on_postgres(const Options& o, const ScalingCase& c, const fs::path& dir,
                               const fs::path* base_dir, const OnDatabase& on_sqlite, bench::Postgres& pg,
                               const bench::Environment& env) {
  OnDatabase figures;
  auto fill = [&] {
    pg.recreate_schema();
    if (base_dir) run_checked(o.programs / c.program, *base_dir, env);
    return total(pg.count(c.tables));
  };
  auto expect_rows = [&](const char* what) {
    const std::size_t rows = total(pg.count(c.tables)) - figures.holds;
    if (rows != on_sqlite.rows)
      throw std::runtime_error(text_of("%s wrote %s rows on PostgreSQL, %s on SQLite", what, grouped(double(rows)).c_str(),
                                       grouped(double(on_sqlite.rows)).c_str()));
  };
  for (int round = 0; round < o.repeat; ++round) {
    figures.holds = fill();
    keep_fastest(figures.loader, run_checked(o.programs / c.program, dir / "timed", env).seconds);
    expect_rows(c.program.c_str());
    fill();
    keep_fastest(figures.raw, pg.insert_pipelined(on_sqlite.added));
    expect_rows("the raw insert");
  }
  figures.rows = on_sqlite.rows;
  return figures;
}

// Both states on SQLite, then, with `pg`, on PostgreSQL into `on_postgres`.
Scaling measure_scaling(const Options& o, const ScalingCase& c, bench::Postgres* pg,
                        const std::optional<bench::PostgresTarget>& target, std::vector<Scaling>& on_postgres) {
  const fs::path dir = o.work / ("scaling-" + c.program);
  const fs::path base_dir = dir / "base", base = dir / "base.db", empty = dir / "empty.db";
  generate(o, base_dir, c.generator_part, c.size_option, static_cast<long>(o.base_rows / c.rows_per_unit));
  generate(o, dir / "timed", c.generator_part, c.size_option, timed_units, timed_serial_base);
  fresh_database(o, dir, empty);
  bench::copy_sqlite(empty, base);
  run_checked(o.programs / c.program, base_dir, bench::sqlite_environment(base));
  Scaling s{&c, {}, {}};
  measure_on(o, c, dir, empty, s.empty);
  measure_on(o, c, dir, base, s.grown);
  if (pg) {
    const bench::Environment env = bench::postgres_environment(*target);
    on_postgres.push_back({&c, measure_on_postgres(o, c, dir, nullptr, s.empty, *pg, env),
                           measure_on_postgres(o, c, dir, &base_dir, s.grown, *pg, env)});
  }
  s.empty.added.clear();
  s.grown.added.clear();
  fs::remove_all(dir);
  return s;
}

double us_per_row(double seconds, std::size_t rows) { return rows ? 1e6 * seconds / static_cast<double>(rows) : 0; }

void print_scaling(const BackendScaling& on) {
  const std::vector<Scaling>& figures = on.figures;
  std::printf("\nScaling, %s: a loader's cost per row on an empty database and on one that already\n"
              "holds about %s rows of its tables, against %s of the same rows into\n"
              "a database in the same state (each run its own file of %s lines, equipment numbered apart)\n\n",
              on.backend.c_str(), grouped(double(figures.empty() ? 0 : figures.front().grown.holds)).c_str(),
              on.raw.c_str(), grouped(double(timed_units)).c_str());
  bench::Table table({"loader", "database holds", "rows", "loader s", "loader us/row", "raw s", "raw us/row",
                      "loader/raw"});
  for (const Scaling& s : figures)
    for (const OnDatabase* d : {&s.empty, &s.grown})
      table.add({s.loader->program, grouped(double(d->holds)), grouped(double(d->rows)), text_of("%.2f", d->loader),
                 text_of("%.2f", us_per_row(d->loader, d->rows)), text_of("%.2f", d->raw),
                 text_of("%.2f", us_per_row(d->raw, d->rows)), bench::percent(d->raw, d->loader)});
  for (const Scaling& s : figures) {
    const double loader = us_per_row(s.grown.loader, s.grown.rows) / us_per_row(s.empty.loader, s.empty.rows);
    const double raw = us_per_row(s.grown.raw, s.grown.rows) / us_per_row(s.empty.raw, s.empty.rows);
    table.note(text_of("%s, cost per row on the grown database / on the empty one: loader %.2f, raw %.2f "
                       "(loader growth / raw growth %.2f)",
                       s.loader->program.c_str(), loader, raw, loader / raw));
  }
  table.note("The loader's time runs from start to exit (connect, reading, statements, commit); the raw time "
             "from BEGIN to the end of COMMIT (on SQLite, to the close that writes the log back).");
  table.print();
}

// ---- memory -----------------------------------------------------------------

struct MemoryRun {
  std::uintmax_t file_bytes = 0;
  long modules = 0;
  std::size_t rows = 0;
  ChildRun run;
};

MemoryRun measure_memory(const Options& o, long modules) {
  const fs::path dir = o.work / ("memory-" + std::to_string(modules)), db = dir / "recload.db";
  generate(o, dir, "datlog", "--modules", modules);
  MemoryRun m;
  m.modules = modules;
  m.file_bytes = fs::file_size(dir / "datlog.tbl");
  fresh_database(o, dir, db);
  m.run = run_checked(o.programs / "recload", dir, bench::sqlite_environment(db));
  m.rows = total(bench::count_sqlite(db, scaling_cases.front().tables));
  fs::remove_all(dir);
  return m;
}

void print_memory(const std::vector<MemoryRun>& runs) {
  std::printf("\nMemory, SQLite %s: recload's peak resident set on a generated datlog.tbl of two sizes\n\n",
              sqlite3_libversion());
  bench::Table table({"datlog.tbl", "module lines", "rows", "seconds", "cpu s", "rows/s", "peak RSS"});
  for (const MemoryRun& m : runs)
    table.add({text_of("%.0f MB", static_cast<double>(m.file_bytes) / 1e6), grouped(double(m.modules)),
               grouped(double(m.rows)), text_of("%.1f", m.run.seconds), text_of("%.1f", m.run.cpu_seconds),
               bench::rate(m.rows, m.run.seconds), bench::mib(m.run.peak_rss_kib)});
  if (runs.size() == 2)
    table.note(text_of("peak RSS, large file / small file: %.2f for a file %.1f times as large",
                       static_cast<double>(runs[1].run.peak_rss_kib) / static_cast<double>(runs[0].run.peak_rss_kib),
                       static_cast<double>(runs[1].file_bytes) / static_cast<double>(runs[0].file_bytes)));
  table.print();
}

// ---- command line ---------------------------------------------------------------

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: respdb-bench-scale --work DIR [--section scaling|memory]... [--repeat N]\n"
               "                          [--base-rows N] [--memory-modules N] [--programs DIR]\n"
               "                          [--generator PROGRAM]\n\n"
               "scaling: recload and condload on a database already holding about N rows of\n"
               "their tables (default 1000000) against an empty one, each against plain\n"
               "prepared inserts of the same rows; the fastest of N rounds (default 1).\n"
               "memory: recload's peak RSS on a datlog.tbl of N module lines (default\n"
               "37000000, about 1 GB) and of a tenth of that; the files are written into\n"
               "DIR and removed. Without --section, both. scaling runs on PostgreSQL too when\n"
               "RESPDB_BENCH_PG_CONNECT is set (RESPDB_BENCH_PG_PASSWORD, RESPDB_USER): that\n"
               "database is emptied.\n");
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  auto section = [&](const std::string& name) {
    if (name == "scaling")
      o.scaling = true;
    else if (name == "memory")
      o.memory = true;
    else
      usage();
  };
  bench::read_options(
      argc, argv,
      {{"--work", [&](const std::string& v) { o.work = fs::absolute(v); }},
       {"--programs", [&](const std::string& v) { o.programs = fs::absolute(v); }},
       {"--generator", [&](const std::string& v) { o.generator = fs::absolute(v); }},
       {"--repeat", [&](const std::string& v) { o.repeat = bench::rounds(v); }},
       {"--base-rows", [&](const std::string& v) { o.base_rows = std::max(1L, std::atol(v.c_str())); }},
       {"--memory-modules", [&](const std::string& v) { o.memory_modules = std::max(10L, std::atol(v.c_str())); }},
       {"--section", section}},
      {}, usage);
  if (o.work.empty()) usage();
  if (!o.scaling && !o.memory) o.scaling = o.memory = true;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  bench::start_launcher();
  const Options o = parse(argc, argv);
  int status = 0;
  try {
    fs::create_directories(o.work);
    if (o.scaling) {
      const std::optional<bench::PostgresTarget> target = bench::postgres_target();
      std::unique_ptr<bench::Postgres> pg;
      std::string postgres_missing = target ? "" : "RESPDB_BENCH_PG_CONNECT is not set";
      if (target) {
        try {
          pg = std::make_unique<bench::Postgres>(target->alias, target->user, target->password);
        } catch (const std::exception& e) {
          postgres_missing = e.what();
        }
      }
      BackendScaling sqlite{std::string("SQLite ") + sqlite3_libversion(), "plain prepared inserts", {}};
      BackendScaling postgres{pg ? "PostgreSQL " + pg->server_version() : "", "pipelined plain inserts", {}};
      for (const ScalingCase& c : scaling_cases)
        sqlite.figures.push_back(measure_scaling(o, c, pg.get(), target, postgres.figures));
      print_scaling(sqlite);
      if (pg)
        print_scaling(postgres);
      else
        std::printf("\nPostgreSQL: not measured (%s)\n", postgres_missing.c_str());
      if (target && !pg) status = 1;
    }
    if (o.memory) {
      std::fflush(stdout);
      const std::vector<MemoryRun> runs = {measure_memory(o, o.memory_modules / 10),
                                           measure_memory(o, o.memory_modules)};
      print_memory(runs);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "respdb-bench-scale: %s\n", e.what());
    status = 1;
  }
  return status;
}
