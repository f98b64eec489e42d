#pragma once
// The station epochs respbuild and epochrun are timed on: BIG.tbl, one epoch
// of a large station, and WALK.tbl, a station of many small epochs, with the
// sensors, dataloggers and filter sequences they attach.

#include <filesystem>
#include <string>

namespace bench {

// The figures of the network, for the harness that times it.
struct RespbuildNetwork {
  static constexpr int big_channels = 1000;  // logical channels of the one epoch of BIG
  static constexpr int walk_epochs = 100;    // epochs of WALK
  static constexpr int walk_channels = 9;    // logical channels of each epoch of WALK
  static constexpr int poles = 12, zeros = 4;
  static constexpr int fir_taps[3] = {201, 251, 301};  // the FIR filters of every filter sequence
};

// Writes sensor.tbl, datlog.tbl, filter.tbl with coeff/, BIG.tbl and WALK.tbl
// into `dir`.
void write_respbuild_network(const std::filesystem::path& dir);

std::string respbuild_network_summary();

}  // namespace bench
