#pragma once
// Runs a program of the suite as an operator would: its own process, in a
// working directory of its own, with the settings in its environment.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct ChildRun {
  int status = -1;         // exit status; -1 when it did not exit normally
  double seconds = 0;      // wall-clock time from start to exit
  double cpu_seconds = 0;  // user + system time of the child
  long peak_rss_kib = 0;   // its largest resident set
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// The PostgreSQL database the benchmark may empty and fill: the connect alias
// in RESPDB_BENCH_PG_CONNECT, the password in RESPDB_BENCH_PG_PASSWORD, the
// user in RESPDB_USER (default vadrodba). None when the alias is not set.
struct PostgresTarget {
  std::string alias, user, password;
};
std::optional<PostgresTarget> postgres_target();

// The settings of a run on the SQLite database at `database`, or on a
// PostgreSQL database; no configuration file is read.
Environment sqlite_environment(const std::filesystem::path& database);
Environment postgres_environment(const std::string& alias, const std::string& user, const std::string& password);
Environment postgres_environment(const PostgresTarget& target);

// A child's peak RSS is the larger of its own and that of the process it was
// forked from, up to the exec. So the programs are started by a launcher
// forked while the harness is still small: call this first thing in main.
void start_launcher();

// Runs `program` with `arguments` in `directory` with `environment` added to
// the harness's own, its standard output thrown away, and waits for it.
ChildRun run_program(const std::filesystem::path& program, const std::filesystem::path& directory,
                     const Environment& environment, const std::vector<std::string>& arguments = {});

// As run_program, for a program that must succeed for the benchmark to go on:
// any other ending throws, naming the program, its words, the directory and
// the first report of the Error.log it left there.
ChildRun run_checked(const std::filesystem::path& program, const std::filesystem::path& directory,
                     const Environment& environment, const std::vector<std::string>& arguments = {});

// A harness's command line: options that take the word after them, and flags
// that stand alone. A word that is neither, or an option without its word,
// calls `usage`, which must not return.
using OptionsWithValue = std::map<std::string, std::function<void(const std::string&)>>;
using Flags = std::map<std::string, std::function<void()>>;
void read_options(int argc, char** argv, const OptionsWithValue& options, const Flags& flags, void (*usage)());

// The value of --repeat: a number of rounds, at least one.
int rounds(const std::string& word);

}  // namespace bench
