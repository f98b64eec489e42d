#pragma once
// What the fuzz targets share: a scratch directory (in shared memory where
// the system has it) that their inputs are written to as files, and an SQLite
// database there with the schema, which the programs reach through their
// ordinary connect setting.
//
// A loader runs as an operator runs it (settings, Error.log, the table file in
// the current directory, connect, the reading loop) but with --dry-run: every
// run ends rolled back, so each input meets the same database.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// A fault of the code under test, or of the target itself: says what it is
// and aborts, which the fuzzer reports as a crash with the input.
[[noreturn]] void fail(const std::string& what);

// The scratch directory, made (with the database) on first use and removed
// when the process exits normally.
const std::string& scratch_dir();

// A bad-input report must reach the console and Error.log as printable UTF-8,
// with whatever else the input held written as \xHH: fails unless `text` is
// so (line ends and tabs aside).
void check_printable(const std::string& text, const std::string& what);

// Writes `size` bytes to `name` in the scratch directory.
void write_file(const std::string& name, const std::uint8_t* data, std::size_t size);
// Copies the file `path` to `name` in the scratch directory.
void copy_file(const std::string& path, const std::string& name);

// A program's main, renamed by the build (see CMakeLists.txt).
using Main = int (*)(int, char**);

// Runs `main` with `arguments` (argv[1] on) in the scratch directory against
// the scratch database, its console output discarded; returns its status.
int run_program(Main main, const std::string& name, const std::vector<std::string>& arguments);

// Runs a loader as run_program does, with --dry-run. A status other than a
// loader's own (0, 1, 3) is a fault of the program and stops the fuzzer.
void run_loader(Main main, const std::string& name, const std::vector<std::string>& arguments);

// Loads the example network of examples/ into the scratch database, once per
// process, with every loader (example_network.cpp): the loaders' targets meet
// a database such as an operator's, where polynomials, hardware and filter
// sequences are stored.
void load_example_network();

}  // namespace fuzz
