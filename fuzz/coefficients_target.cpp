// The coefficient-file reader: stageload loads a filter sequence whose FIR
// filter is new, and so reads its coefficient file, made of the fuzzer's input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "scratch.h"

int stageload_main(int argc, char** argv);

namespace {

constexpr char filter_table[] =
    "FIRFS FUZZ_SEQ 1\n"
    "FILTER 1.0 1.0 COUNTS COUNTS 3\n"
    "INPUT 100 Hz 100 0\n"
    "DELAY 0.0 0.0\n"
    "FIR FUZ.FIR1 A 1.0\n"
    "GAIN 1.0 1.0\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::load_example_network();
  const std::string coeff_dir = fuzz::scratch_dir() + "/coeff";
  std::filesystem::create_directories(coeff_dir);
  setenv("RESPDB_COEFF_DIR", coeff_dir.c_str(), 1);
  fuzz::write_file("coeff/FUZ_FIR1.b41.src", data, size);
  fuzz::write_file("filter.tbl", reinterpret_cast<const std::uint8_t*>(filter_table), sizeof filter_table - 1);
  fuzz::run_loader(stageload_main, "stageload", {});
  return 0;
}
