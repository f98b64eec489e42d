// respdb-bench-siteload: what a logical channel costs siteload. On a
// generated network (respdb-bench-generate's DIR/site), it times siteload
// against the raw insert limit of the rows it wrote: every row of the station
// tables and the units it added, read back and inserted by plain prepared
// inserts (one per table, parents first, in one transaction) into a database
// holding only the hardware and filter sequences they refer to. As an extra
// line, the Station_Datalogger_LChannel rows alone, inserted again under
// their parents.
// It also times the file's last tenth of stations, loaded onto the first nine
// tenths, against its first tenth loaded onto an empty database: with an
// index for every look-up the two cost the same. A run on a file without
// stations gives the cost of a run itself (start, connect, commit), which the
// figures per logical channel of the tenths leave out. Every figure is the
// fastest of --repeat rounds.

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
using bench::Environment;
using respdb::text_of;

const std::vector<std::string> station_tables = {
    "Station",           "Station_Sensor",     "Station_Sensor_Component",   "Station_Filamp",
    "Station_Filamp_PChannel", "Station_Digitizer", "Station_Digitizer_PChannel", "Station_Datalogger",
    "Station_Datalogger_PChannel", "Station_Datalogger_LChannel"};
const std::vector<std::string> logical_channel_table = {"Station_Datalogger_LChannel"};

struct Options {
  fs::path data, work, programs = RESPDB_BENCH_PROGRAMS;
  int repeat = 3;
};

ChildRun run_checked(const Options& o, const std::string& program, const Environment& env,
                     const std::string& argument = {}) {
  return bench::run_checked(o.programs / program, o.work, env,
                            argument.empty() ? std::vector<std::string>{} : std::vector{argument});
}

// What the station file attaches: sensors, filter-amplifiers, dataloggers and
// filter sequences, loaded untimed.
void load_hardware(const Options& o, const Environment& env) {
  for (const char* program : {"probeload", "condload", "recload", "stageload"}) run_checked(o, program, env);
}

// Splits network.tbl at its station lines into first.tbl (the first tenth of
// the stations), middle.tbl and last.tbl (the last tenth).
void split_network(const Options& o) {
  std::ifstream in(o.work / "network.tbl");
  std::vector<std::vector<std::string>> stations;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("SCODE", 0) == 0 || stations.empty()) stations.emplace_back();
    stations.back().push_back(line);
  }
  const std::size_t tenth = stations.size() / 10;
  if (tenth == 0) throw std::runtime_error("network.tbl has fewer than 10 stations");
  std::ofstream first(o.work / "first.tbl"), middle(o.work / "middle.tbl"), last(o.work / "last.tbl");
  std::ofstream empty(o.work / "empty.tbl");
  for (std::size_t s = 0; s < stations.size(); ++s) {
    std::ofstream& out = s < tenth ? first : s >= stations.size() - tenth ? last : middle;
    for (const std::string& line : stations[s]) out << line << '\n';
  }
}

struct Backend {
  std::string name;
  Environment env;
  std::function<void()> fresh = nullptr;  // an empty database with the schema
  // After fresh(): the hardware and filter sequences the station file
  // attaches, loaded untimed (on SQLite copied from the first load).
  std::function<void()> with_hardware = nullptr;
  // Finishes the work a run leaves to the next one (SQLite's checkpoint of
  // the write-ahead log), which the next timed run would otherwise pay for.
  std::function<void()> settle = [] {};
  std::function<std::size_t(const std::vector<std::string>&)> count = nullptr;
  std::function<void()> empty_logical_channels = nullptr;
  // The raw ways of inserting rows: name and seconds.
  std::vector<std::pair<std::string, std::function<double(const bench::Snapshot&)>>> raw = {};
};

// The seconds of each raw way, in the backend's order.
using WaySeconds = std::vector<std::pair<std::string, double>>;

struct Figures {
  std::size_t rows = 0, channels = 0, tenth_channels = 0;
  std::optional<ChildRun> whole, first_tenth, last_tenth, empty_file;
  // Every station row the run wrote; its logical channel rows alone.
  WaySeconds raw, channels_raw;
};

std::size_t sum(const std::vector<std::int64_t>& counts) {
  std::size_t n = 0;
  for (auto c : counts) n += static_cast<std::size_t>(c);
  return n;
}

std::size_t station_rows(const bench::Snapshot& rows) {
  std::size_t n = 0;
  for (const bench::TableRows& table : rows)
    if (table.table.rfind("Station", 0) == 0) n += table.rows.size();
  return n;
}

void keep_fastest(std::optional<ChildRun>& best, const ChildRun& run) {
  if (!best || run.seconds < best->seconds) best = run;
}

void keep_fastest(WaySeconds& best, std::size_t way, const std::string& name, double seconds) {
  if (best.size() <= way)
    best.emplace_back(name, seconds);
  else if (seconds < best[way].second)
    best[way].second = seconds;
}

// One round: the whole file, then its raw limits straight after, so that both
// meet the machine in the same state; then the tenths.
void measure_round(const Options& o, Backend& b, const bench::Snapshot& rows, const bench::Snapshot& channels,
                   Figures& f) {
  b.fresh();
  b.with_hardware();
  keep_fastest(f.whole, run_checked(o, "siteload", b.env, "network"));
  f.rows = b.count(station_tables);
  f.channels = b.count(logical_channel_table);
  if (f.rows != station_rows(rows) || f.channels != bench::row_count(channels))
    throw std::runtime_error("siteload wrote " + std::to_string(f.rows) + " station rows on " + b.name + ", " +
                             std::to_string(station_rows(rows)) + " on SQLite");
  for (std::size_t way = 0; way < b.raw.size(); ++way) {
    b.empty_logical_channels();
    keep_fastest(f.channels_raw, way, b.raw[way].first, b.raw[way].second(channels));
  }
  for (std::size_t way = 0; way < b.raw.size(); ++way) {
    b.fresh();
    b.with_hardware();
    keep_fastest(f.raw, way, b.raw[way].first, b.raw[way].second(rows));
    if (b.count(station_tables) != f.rows)
      throw std::runtime_error(b.raw[way].first + " on " + b.name + " left " +
                               std::to_string(b.count(station_tables)) + " station rows");
  }

  b.fresh();
  b.with_hardware();
  keep_fastest(f.empty_file, run_checked(o, "siteload", b.env, "empty"));
  keep_fastest(f.first_tenth, run_checked(o, "siteload", b.env, "first"));
  f.tenth_channels = b.count(logical_channel_table);
  run_checked(o, "siteload", b.env, "middle");
  b.settle();
  keep_fastest(f.last_tenth, run_checked(o, "siteload", b.env, "last"));
}

Figures measure(const Options& o, Backend& b, const bench::Snapshot& rows, const bench::Snapshot& channels) {
  Figures f;
  for (int round = 0; round < o.repeat; ++round) measure_round(o, b, rows, channels, f);
  return f;
}

double per_channel_us(double seconds, std::size_t channels) { return 1e6 * seconds / static_cast<double>(channels); }

void print(const std::string& backend, const Figures& f) {
  std::printf("\n%s: siteload on %s logical channels (%s station rows in all)\n\n", backend.c_str(),
              bench::grouped(double(f.channels)).c_str(), bench::grouped(double(f.rows)).c_str());
  bench::Table table({"run", "seconds", "logical channels/s", "us per logical channel", "siteload / way"});
  const double whole = f.whole->seconds;
  table.add({"siteload, whole file", text_of("%.2f", whole), bench::rate(f.channels, whole),
             text_of("%.1f", per_channel_us(whole, f.channels)), ""});
  auto add_raw = [&](const WaySeconds& ways, const char* rows) {
    for (const auto& [way, seconds] : ways)
      table.add({way + ", " + rows, text_of("%.2f", seconds), bench::rate(f.channels, seconds),
                 text_of("%.1f", per_channel_us(seconds, f.channels)), bench::percent(seconds, whole)});
  };
  add_raw(f.raw, "its station rows");
  add_raw(f.channels_raw, "its logical channel rows only");
  const double fixed = f.empty_file->seconds;
  table.add({"siteload, a file without stations", text_of("%.2f", fixed), "", "", ""});
  table.add({"siteload, first tenth (empty database)", text_of("%.2f", f.first_tenth->seconds),
             bench::rate(f.tenth_channels, f.first_tenth->seconds - fixed),
             text_of("%.1f", per_channel_us(f.first_tenth->seconds - fixed, f.tenth_channels)), ""});
  table.add({"siteload, last tenth (nine tenths loaded)", text_of("%.2f", f.last_tenth->seconds),
             bench::rate(f.tenth_channels, f.last_tenth->seconds - fixed),
             text_of("%.1f", per_channel_us(f.last_tenth->seconds - fixed, f.tenth_channels)), ""});
  table.note("the raw limit: every row the run wrote (its station rows and the units it added), inserted into a "
             "database holding only the hardware; \"logical channel rows only\": its Station_Datalogger_LChannel "
             "rows, inserted under their parents");
  table.note(text_of("last tenth / first tenth, each without the cost of a run itself: %.2f",
                     (f.last_tenth->seconds - fixed) / (f.first_tenth->seconds - fixed)));
  table.print();
}

// Moves the pages of the write-ahead log into the database file: the commit
// of a run that finds the log long does it, at its own cost.
void checkpoint(const fs::path& db) {
  sqlite3* connection = nullptr;
  const bool done = sqlite3_open_v2(db.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                    sqlite3_exec(connection, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK;
  const std::string message = connection ? sqlite3_errmsg(connection) : "out of memory";
  sqlite3_close(connection);
  if (!done) throw std::runtime_error("checkpointing " + db.string() + ": " + message);
}

Backend sqlite_backend(const Options& o) {
  const fs::path db = o.work / "siteload.db", hardware = o.work / "hardware.db";
  Backend b{.name = "SQLite " + std::string(sqlite3_libversion()), .env = bench::sqlite_environment(db)};
  b.fresh = [&o, db, env = b.env] {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
    run_checked(o, "respdb-init", env);
  };
  b.with_hardware = [&o, db, hardware, env = b.env] {
    if (!fs::exists(hardware)) {
      load_hardware(o, env);
      checkpoint(db);
      bench::copy_sqlite(db, hardware);
    }
    bench::copy_sqlite(hardware, db);
  };
  b.settle = [db] { checkpoint(db); };
  b.count = [db](const std::vector<std::string>& tables) { return sum(bench::count_sqlite(db, tables)); };
  b.empty_logical_channels = [db] { bench::empty_sqlite(db, logical_channel_table); };
  b.raw.emplace_back("plain prepared INSERT", [db](const bench::Snapshot& rows) { return bench::insert_sqlite(db, rows); });
  return b;
}

Backend postgres_backend(const Options& o, bench::Postgres& pg, const std::string& alias, const std::string& user,
                         const std::string& password) {
  Backend b{.name = "PostgreSQL " + pg.server_version(), .env = bench::postgres_environment(alias, user, password)};
  b.fresh = [&pg] { pg.recreate_schema(); };
  b.with_hardware = [&o, env = b.env] { load_hardware(o, env); };
  b.count = [&pg](const std::vector<std::string>& tables) { return sum(pg.count(tables)); };
  b.empty_logical_channels = [&pg] { pg.empty(logical_channel_table); };
  b.raw.emplace_back("plain INSERT, a round trip each",
                     [&pg](const bench::Snapshot& rows) { return pg.insert_one_by_one(rows); });
  b.raw.emplace_back("plain INSERT, pipelined", [&pg](const bench::Snapshot& rows) { return pg.insert_pipelined(rows); });
  return b;
}

int run(const Options& o) {
  fs::create_directories(o.work);
  // The table files and the coefficient files of coeff/.
  fs::copy(o.data, o.work, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  split_network(o);

  Backend sqlite = sqlite_backend(o);
  // The rows the raw inserts take: those of a first SQLite run.
  sqlite.fresh();
  sqlite.with_hardware();
  run_checked(o, "siteload", sqlite.env, "network");
  // Every row the run wrote: the station rows, and the units it added, which
  // some of them refer to.
  bench::Snapshot rows = bench::read_sqlite_added(o.work / "siteload.db", o.work / "hardware.db", {"D_Unit"});
  for (bench::TableRows& table : bench::read_sqlite(o.work / "siteload.db", station_tables))
    rows.push_back(std::move(table));
  const bench::Snapshot channels = bench::read_sqlite(o.work / "siteload.db", logical_channel_table);
  print(sqlite.name, measure(o, sqlite, rows, channels));

  const char* alias = std::getenv("RESPDB_BENCH_PG_CONNECT");
  if (!alias || !*alias) {
    std::printf("\nPostgreSQL: not measured (RESPDB_BENCH_PG_CONNECT is not set)\n");
    return 0;
  }
  const char* user = std::getenv("RESPDB_USER");
  const char* password = std::getenv("RESPDB_BENCH_PG_PASSWORD");
  bench::Postgres pg(alias, user && *user ? user : "vadrodba", password ? password : "");
  Backend postgres = postgres_backend(o, pg, alias, user && *user ? user : "vadrodba", password ? password : "");
  print(postgres.name, measure(o, postgres, rows, channels));
  return 0;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: respdb-bench-siteload --data DIR --work DIR [--programs DIR] [--repeat N]\n\n"
               "Times siteload on DIR/network.tbl (made by respdb-bench-generate into its\n"
               "site folder) on SQLite and, when RESPDB_BENCH_PG_CONNECT is set, on that\n"
               "PostgreSQL database, which it empties (RESPDB_BENCH_PG_PASSWORD, RESPDB_USER);\n"
               "every figure is the fastest of N rounds (default 3).\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  bench::start_launcher();
  Options o;
  bench::read_options(argc, argv,
                      {{"--data", [&](const std::string& v) { o.data = fs::absolute(v); }},
                       {"--work", [&](const std::string& v) { o.work = fs::absolute(v); }},
                       {"--programs", [&](const std::string& v) { o.programs = fs::absolute(v); }},
                       {"--repeat", [&](const std::string& v) { o.repeat = bench::rounds(v); }}},
                      {}, usage);
  if (o.data.empty() || o.work.empty()) usage();
  try {
    return run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "respdb-bench-siteload: %s\n", e.what());
    return 1;
  }
}
