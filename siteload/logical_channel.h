#pragma once
// A logical channel: one recorded stream of a datalogger physical channel,
// stored with its filter sequence, data format and the units of its signal
// and of its calibration.

#include <cstdint>

#include "epoch.h"

namespace siteload {

// Where a logical channel line stands: datalogger number, physical channel
// number, and its own place under that channel (from 1).
struct PhysicalChannel {
  std::int32_t data_nb = 0;
  std::int32_t pchannel_nb = 0;
  std::int32_t lchannel_nb = 0;
};

void load_logical_channel(respdb::Run& run, Epoch& epoch, PhysicalChannel at, const respdb::Line& line);

}  // namespace siteload
