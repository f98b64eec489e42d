// A loader's record handling on a table file made of the fuzzer's input: the
// loader's own main, renamed by the build to LOADER_MAIN, runs as an operator
// runs it, against the example network in the scratch database.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scratch.h"

int LOADER_MAIN(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::load_example_network();
  fuzz::write_file(LOADER_TABLE_FILE, data, size);
  const std::string argument = LOADER_ARGUMENT;
  fuzz::run_loader(LOADER_MAIN, LOADER_NAME, argument.empty() ? std::vector<std::string>{}
                                                               : std::vector<std::string>{argument});
  return 0;
}
