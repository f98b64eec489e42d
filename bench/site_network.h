#pragma once
// A synthetic network of stations for timing siteload and serving it: the
// station file and the table files of the hardware and filter sequences it
// attaches, whole enough that every channel has its full response.

#include <filesystem>
#include <fstream>
#include <span>
#include <string>

namespace bench {

// Logical channels of each station of the network.
constexpr int logical_channels_per_station = 10;

// A table file of the generated data, opened for writing; the generator
// stops when it cannot be.
std::ofstream open_table(const std::filesystem::path& dir, const char* name);

// Writes the coefficient files of the FIR filters `fir`.TAPS, one for each of
// `taps`, into `dir`/coeff, and filter.tbl: for each of `rates` a sequence
// `sequence`_RATE of those filters in turn, each halving the rate, with every
// gain stated at `gain_frequency`.
void write_decimation_chains(const std::filesystem::path& dir, const std::string& fir, const std::string& sequence,
                             std::span<const int> rates, std::span<const int> taps, double gain_frequency);

// Writes sensor.tbl, filamp.tbl, datlog.tbl, filter.tbl and network.tbl for
// `stations` stations into `dir`.
void write_site_network(const std::filesystem::path& dir, int stations);

}  // namespace bench
