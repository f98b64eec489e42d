// respdb-bench: times the loaders on a large synthetic network and sets each
// against the raw insert limit measured in the same run: the very rows the
// loader wrote, inserted again into a fresh database by plain prepared inserts
// (and, on PostgreSQL, pipelined and by COPY). Speed is read as the ratio
// loader / raw, which holds from one machine to the next where rows per second
// do not.

#include <sqlite3.h>
#include <unistd.h>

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

namespace {

namespace fs = std::filesystem;
using bench::ChildRun;
using bench::grouped;
using bench::mib;
using bench::percent;
using bench::rate;
using bench::Snapshot;
using bench::Table;
using respdb::text_of;

struct LoaderCase {
  std::string program;
  std::string table_file;
  std::string setup_program;  // run first, untimed: what the table file refers to
  std::string setup_file;
  std::vector<std::string> tables;  // what the run writes, parents first
  std::vector<std::string> stage_tables;
  std::string coeff_dir;  // a folder of the data it reads besides, as RESPDB_COEFF_DIR
};

const std::vector<LoaderCase> loader_cases = {
    {"recload", "datlog.tbl", "", "", {"Datalogger", "Datalogger_Board", "Datalogger_Module"}, {}, ""},
    {"probeload",
     "sensor.tbl",
     "curveload",
     "poly.tbl",
     {"D_Unit", "Sensor", "Sensor_Component", "Response", "Response_HP", "Response_LP", "Response_PZ"},
     {"Response", "Response_HP", "Response_LP", "Response_PZ"},
     ""},
    {"condload",
     "filamp.tbl",
     "",
     "",
     {"D_Unit", "Filamp", "Filamp_PChannel", "Response", "Response_HP", "Response_LP", "Response_PZ", "Response_PN",
      "Response_PN_Data"},
     {"Response", "Response_HP", "Response_LP", "Response_PZ", "Response_PN", "Response_PN_Data"},
     ""},
    // Its measure is the FIR coefficients read from the coefficient files.
    {"stageload",
     "filter.tbl",
     "",
     "",
     {"D_Unit", "Filter_Sequence", "Filter_Sequence_Data", "Filter", "Filter_FIR", "Response", "Filter_FIR_Data"},
     {"Filter_FIR_Data"},
     "coeff"},
};

struct Options {
  fs::path data;
  fs::path programs = RESPDB_BENCH_PROGRAMS;
  fs::path work;
  bool keep_work = false;
  int repeat = 1;
  std::vector<std::string> only;
};

using bench::PostgresTarget;

// ---- running the programs ---------------------------------------------------

using bench::sqlite_environment;

// Runs a program that must succeed for the benchmark to go on.
ChildRun run_checked(const Options& o, const std::string& program, const fs::path& dir,
                     const bench::Environment& env) {
  return bench::run_checked(o.programs / program, dir, env);
}

// A scratch directory holding the table files a loader reads.
fs::path scratch(const Options& o, const std::string& name, const LoaderCase& c) {
  const fs::path dir = o.work / name;
  fs::create_directories(dir);
  for (const std::string& file : {c.table_file, c.setup_file})
    if (!file.empty()) fs::copy_file(o.data / file, dir / file, fs::copy_options::overwrite_existing);
  if (!c.coeff_dir.empty())
    fs::copy(o.data / c.coeff_dir, dir / "coeff",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return dir;
}

std::size_t total(const std::vector<std::int64_t>& counts) {
  std::size_t n = 0;
  for (auto c : counts) n += static_cast<std::size_t>(c);
  return n;
}

std::size_t stage_rows(const LoaderCase& c, const Snapshot& snapshot) {
  std::size_t n = 0;
  for (const auto& t : snapshot)
    for (const auto& s : c.stage_tables)
      if (t.table == s) n += t.rows.size();
  return n;
}

// Everything measured for one loader; times in seconds, 0 while unmeasured.
struct Measurement {
  const LoaderCase* loader = nullptr;
  std::string failed;  // why measuring on SQLite failed; nothing is shown then
  ChildRun sqlite_run;
  std::size_t rows = 0, stage_rows = 0;
  double sqlite_raw_seconds = 0;

  std::optional<ChildRun> postgres_run;  // none when the loader could not run there
  std::string postgres_unavailable;      // why
  double one_by_one = 0, pipelined = 0, copy = 0;
};

// Each time is the fastest of `repeat` rounds: the one that met the least
// interference from the rest of the machine. A round runs a loader and then
// its raw limits at once, so that both meet the machine in the same state.
void keep_fastest(double& best, double seconds) {
  if (best == 0 || seconds < best) best = seconds;
}

void keep_fastest(std::optional<ChildRun>& best, const ChildRun& run) {
  if (!best || run.seconds < best->seconds) best = run;
}

void fresh_sqlite_database(const Options& o, const fs::path& dir, const fs::path& db) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
  run_checked(o, "respdb-init", dir, sqlite_environment(db));
}

ChildRun sqlite_loader_run(const Options& o, const LoaderCase& c, const fs::path& dir, const fs::path& db) {
  const bench::Environment env = sqlite_environment(db);
  fresh_sqlite_database(o, dir, db);
  if (!c.setup_program.empty()) run_checked(o, c.setup_program, dir, env);
  if (total(bench::count_sqlite(db, c.tables)) != 0)
    throw std::runtime_error("the fresh database already holds rows of " + c.program + "'s tables");
  return run_checked(o, c.program, dir, env);
}

// The loader on PostgreSQL, unless it has already failed there.
void postgres_loader_run(const Options& o, const PostgresTarget& target, bench::Postgres& pg, Measurement& m) {
  if (!m.postgres_unavailable.empty()) return;
  const LoaderCase& c = *m.loader;
  const fs::path dir = scratch(o, "postgresql-" + c.program, c);
  const bench::Environment env = postgres_environment(target);
  pg.recreate_schema();
  try {
    if (!c.setup_program.empty()) run_checked(o, c.setup_program, dir, env);
    const ChildRun run = run_checked(o, c.program, dir, env);
    // The sequences start afresh in either backend, so the run wrote the rows
    // the SQLite run wrote; other counts mean it did not.
    const std::size_t rows = total(pg.count(c.tables));
    if (rows != m.rows)
      throw std::runtime_error("it wrote " + grouped(double(rows)) + " rows, " + grouped(double(m.rows)) +
                               " on SQLite");
    keep_fastest(m.postgres_run, run);
  } catch (const std::exception& e) {
    m.postgres_run.reset();
    m.postgres_unavailable = e.what();
  }
}

void check_count(std::size_t count, const Measurement& m, const char* way) {
  if (count != m.rows)
    throw std::runtime_error(std::string(way) + " left " + grouped(double(count)) + " rows of " +
                             grouped(double(m.rows)));
}

void postgres_raw_runs(bench::Postgres& pg, const Snapshot& rows, Measurement& m) {
  auto way = [&](double (bench::Postgres::*insert)(const Snapshot&)) {
    pg.recreate_schema();
    const double seconds = (pg.*insert)(rows);
    check_count(total(pg.count(m.loader->tables)), m, "an insert on PostgreSQL");
    return seconds;
  };
  keep_fastest(m.one_by_one, way(&bench::Postgres::insert_one_by_one));
  keep_fastest(m.pipelined, way(&bench::Postgres::insert_pipelined));
  keep_fastest(m.copy, way(&bench::Postgres::insert_copy));
}

// One loader on both backends. The raw limits take the rows of the first
// SQLite run. A failure on SQLite ends this loader's measuring (an
// exception); one of PostgreSQL itself ends all measuring there (`pg` is
// reset, `why` says why).
void measure(const Options& o, const std::optional<PostgresTarget>& target, std::unique_ptr<bench::Postgres>& pg,
             std::string& why, Measurement& m) {
  const LoaderCase& c = *m.loader;
  const fs::path dir = scratch(o, "sqlite-" + c.program, c);
  const fs::path loaded = dir / "loader.db", raw = dir / "raw.db";
  std::optional<ChildRun> sqlite_run;
  Snapshot rows;
  for (int round = 0; round < o.repeat; ++round) {
    keep_fastest(sqlite_run, sqlite_loader_run(o, c, dir, loaded));
    if (round == 0) {
      rows = bench::read_sqlite(loaded, c.tables);
      m.rows = bench::row_count(rows);
      m.stage_rows = stage_rows(c, rows);
    }
    fresh_sqlite_database(o, dir, raw);
    keep_fastest(m.sqlite_raw_seconds, bench::insert_sqlite(raw, rows));
    check_count(total(bench::count_sqlite(raw, c.tables)), m, "the raw insert");
    if (!pg) continue;
    try {
      postgres_loader_run(o, *target, *pg, m);
      postgres_raw_runs(*pg, rows, m);
    } catch (const std::exception& e) {
      why = e.what();
      pg.reset();
    }
  }
  m.sqlite_run = *sqlite_run;
}

// ---- the report ---------------------------------------------------------------

void print_sqlite(const std::vector<Measurement>& measurements) {
  std::printf("\nSQLite %s: the loader against plain prepared inserts of the same rows\n\n", sqlite3_libversion());
  Table table({"loader", "rows", "stage rows", "loader s", "cpu s", "rows/s", "stage rows/s", "raw s", "raw rows/s",
               "loader/raw", "peak RSS"});
  for (const Measurement& m : measurements) {
    const ChildRun& run = m.sqlite_run;
    if (!m.failed.empty()) {
      table.add({m.loader->program, "failed"});
      table.note(m.loader->program + " failed: " + m.failed);
      continue;
    }
    table.add({m.loader->program, grouped(double(m.rows)), m.stage_rows ? grouped(double(m.stage_rows)) : "-",
               text_of("%.2f", run.seconds), text_of("%.2f", run.cpu_seconds), rate(m.rows, run.seconds),
               m.stage_rows ? rate(m.stage_rows, run.seconds) : "-", text_of("%.2f", m.sqlite_raw_seconds),
               rate(m.rows, m.sqlite_raw_seconds), percent(m.sqlite_raw_seconds, run.seconds),
               mib(run.peak_rss_kib)});
  }
  table.print();
}

void print_postgres(const Measurement& m) {
  const std::string& program = m.loader->program;
  std::printf("\n%s (%s, %s rows)\n", program.c_str(), m.loader->table_file.c_str(), grouped(double(m.rows)).c_str());
  Table table({"way", "seconds", "rows/s", program + " / way"});
  if (m.postgres_run)
    table.add({program + text_of(" (cpu %.2f s, peak RSS %s)", m.postgres_run->cpu_seconds,
                                 mib(m.postgres_run->peak_rss_kib).c_str()),
               text_of("%.2f", m.postgres_run->seconds), rate(m.rows, m.postgres_run->seconds), ""});
  else {
    table.add({program, "-", "unavailable", ""});
    table.note(program + " unavailable: " + m.postgres_unavailable);
  }
  auto way = [&](const char* name, double seconds) {
    table.add({name, text_of("%.2f", seconds), rate(m.rows, seconds),
               m.postgres_run ? percent(seconds, m.postgres_run->seconds) : "-"});
  };
  way("plain INSERT, a round trip each", m.one_by_one);
  way("plain INSERT, pipelined", m.pipelined);
  way("COPY", m.copy);
  table.print();
}

// ---- command line -------------------------------------------------------------

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: respdb-bench --data DIR [--programs DIR] [--work DIR] [--keep] [--repeat N]\n"
               "                    [--only LOADER]...\n\n"
               "Times recload, probeload, condload and stageload on the table files in DIR (made by\n"
               "respdb-bench-generate) against the raw insert limit, on SQLite and, when\n"
               "RESPDB_BENCH_PG_CONNECT is set, on that PostgreSQL database, which it empties\n"
               "(RESPDB_BENCH_PG_PASSWORD, RESPDB_USER as for the programs). Each time is the\n"
               "fastest of N runs (default 1).\n");
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  bench::read_options(argc, argv,
                      {{"--data", [&](const std::string& v) { o.data = v; }},
                       {"--programs", [&](const std::string& v) { o.programs = v; }},
                       {"--work", [&](const std::string& v) { o.work = v; }},
                       {"--repeat", [&](const std::string& v) { o.repeat = bench::rounds(v); }},
                       {"--only", [&](const std::string& v) { o.only.push_back(v); }}},
                      {{"--keep", [&] { o.keep_work = true; }}}, usage);
  if (o.data.empty()) usage();
  return o;
}

bool wanted(const Options& o, const LoaderCase& c) {
  if (o.only.empty()) return true;
  for (const auto& name : o.only)
    if (name == c.program) return true;
  return false;
}

// Null when PostgreSQL is not measured; `why` then says why.
std::unique_ptr<bench::Postgres> connect_postgres(const std::optional<PostgresTarget>& target, std::string& why) {
  if (!target) {
    why = "RESPDB_BENCH_PG_CONNECT is not set";
    return nullptr;
  }
  try {
    return std::make_unique<bench::Postgres>(target->alias, target->user, target->password);
  } catch (const std::exception& e) {
    why = e.what();
    return nullptr;
  }
}

std::vector<Measurement> selected_loaders(const Options& o) {
  std::vector<Measurement> measurements;
  for (const LoaderCase& c : loader_cases)
    if (wanted(o, c)) {
      measurements.emplace_back();
      measurements.back().loader = &c;
    }
  return measurements;
}

void print_postgres_section(const bench::Postgres& pg, const PostgresTarget& target,
                            const std::vector<Measurement>& measurements) {
  std::printf("\nPostgreSQL %s at %s: the loader against the same rows sent by libpq\n",
              pg.server_version().c_str(), target.alias.c_str());
  std::optional<double> headline;
  for (const Measurement& m : measurements) {
    if (!m.failed.empty()) continue;
    print_postgres(m);
    if (m.loader->program == "recload" && m.postgres_run) headline = m.pipelined / m.postgres_run->seconds;
  }
  if (headline)
    std::printf("\nHeadline: recload on PostgreSQL runs at %.1f %% of pipelined plain inserts (target: at least 40 %%).\n",
                100 * *headline);
  else
    std::printf("\nHeadline: recload did not run on PostgreSQL, so there is no figure against pipelined inserts.\n");
}

int run(const Options& o) {
  std::printf("respdb benchmark: table files in %s, %ld cores, each time the fastest of %d run%s\n",
              o.data.c_str(), sysconf(_SC_NPROCESSORS_ONLN), o.repeat, o.repeat == 1 ? "" : "s");
  std::printf("Every loader runs as its own process on a fresh database (standard output\n"
              "to /dev/null); the raw limit inserts the rows that run wrote into another\n"
              "fresh database, one prepared INSERT per table, in one transaction.\n");
  const auto target = bench::postgres_target();
  std::string postgres_missing;
  std::unique_ptr<bench::Postgres> pg = connect_postgres(target, postgres_missing);
  std::vector<Measurement> measurements = selected_loaders(o);
  for (Measurement& m : measurements) {
    try {
      measure(o, target, pg, postgres_missing, m);
    } catch (const std::exception& e) {
      m.failed = e.what();
    }
  }

  print_sqlite(measurements);
  bool all_ran = true;
  for (const Measurement& m : measurements) all_ran = all_ran && m.failed.empty();
  if (pg) {
    print_postgres_section(*pg, *target, measurements);
  } else {
    std::printf("\nPostgreSQL: not measured (%s)\n", postgres_missing.c_str());
    all_ran = all_ran && !target;
  }
  return all_ran ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  bench::start_launcher();
  Options o = parse(argc, argv);
  const bool own_work = o.work.empty();
  if (own_work) {
    char pattern[] = "/tmp/respdb-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("respdb-bench: mkdtemp");
      return 1;
    }
    o.work = pattern;
  }
  o.data = fs::absolute(o.data);
  o.programs = fs::absolute(o.programs);
  int status = 1;
  try {
    status = run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "respdb-bench: %s\n", e.what());
  }
  if (own_work && !o.keep_work) fs::remove_all(o.work);
  return status;
}
