#include <cstdlib>
#include <string>
#include <vector>

#include "scratch.h"

// loaders.inc, written by CMakeLists.txt: RESPDB_LOADER(program, example table
// file, argument) for every loader, in the order that loads the network.
#define RESPDB_LOADER(program, table_file, argument) int program##_main(int, char**);
#include "loaders.inc"
#undef RESPDB_LOADER

namespace fuzz {
namespace {

struct ExampleRun {
  Main main;
  const char* program;
  const char* table_file;
  const char* argument;
};

const ExampleRun example_runs[] = {
#define RESPDB_LOADER(program, table_file, argument) {program##_main, #program, table_file, argument},
#include "loaders.inc"
#undef RESPDB_LOADER
};

}  // namespace

void load_example_network() {
  static const bool loaded = [] {
    scratch_dir();  // made first: it sets the programs' settings afresh
    // The FIR filters of the examples read their coefficient files here.
    setenv("RESPDB_COEFF_DIR", RESPDB_EXAMPLES "/coeff", 1);
    for (const ExampleRun& run : example_runs) {
      copy_file(std::string(RESPDB_EXAMPLES) + "/" + run.table_file, run.table_file);
      const std::string argument = run.argument;
      const int status = run_program(run.main, run.program, argument.empty() ? std::vector<std::string>{}
                                                                               : std::vector<std::string>{argument});
      if (status != 0) fail(std::string(run.program) + " did not load the example " + run.table_file);
    }
    return true;
  }();
  (void)loaded;
}

}  // namespace fuzz
