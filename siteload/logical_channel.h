#pragma once
// A logical channel: one recorded stream of a datalogger physical channel,
// stored with its filter sequence, data format and the units of its signal
// and of its calibration.

#include <cstdint>
#include <optional>

#include "epoch.h"

namespace siteload {

// The datalogger physical channel that logical channels are recorded on.
struct PhysicalChannel {
  std::int32_t data_nb = 0;
  std::int32_t pchannel_nb = 0;
  ParentRow row;
  // The unit of the signal that reaches it, traced back to its sensor
  // component for its first logical channel: the rows of the chain do not
  // change while its further logical channels are stored.
  std::optional<std::int32_t> unit_signal;
};

// Logical channel `lchannel_nb` (its place under the physical channel, from 1).
void load_logical_channel(respdb::Run& run, Epoch& epoch, PhysicalChannel& at, std::int32_t lchannel_nb,
                          LogicalChannel& c);

}  // namespace siteload
