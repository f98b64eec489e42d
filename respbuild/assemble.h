#pragma once
// From the rows of a channel's chain to the response that is written, with
// the findings where the stored description does not add up.

#include <optional>
#include <string>
#include <vector>

#include "epoch.h"
#include "response.h"

namespace respbuild {

struct Finding {
  std::string check;  // sensitivity, units, decimation, fir-symmetry, …
  std::string message;
};

struct ChannelResponse {
  std::optional<Response> response;  // none when the channel cannot carry one
  std::vector<std::string> types;    // CONTINUOUS, TRIGGERED … from the flags
  std::vector<Finding> findings;
};

ChannelResponse assemble_response(const ChannelDescription& channel, const Period& epoch);

// The limits of the checks.
constexpr double gain_limit_percent = 5;
constexpr double fir_sum_limit = 0.02;
constexpr double rate_limit_relative = 1e-6;

}  // namespace respbuild
