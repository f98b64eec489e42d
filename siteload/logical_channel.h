#pragma once
// A logical channel: one recorded stream of a datalogger physical channel,
// stored with its filter sequence, data format and the units of its signal
// and of its calibration.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The statements that find a logical channel's filter sequence by its name
// and its compression type by a pattern of the format's name.
constexpr std::string_view filter_sequence_by_name = "select seqfil_id into :b0  from Filter_Sequence where name=:b1";
constexpr std::string_view format_by_pattern = "select id into :b0  from D_Format where name like :b1";

// The pattern of a compression word: two words stand for the Steim
// compressions; any other is a LIKE pattern as written (letter case counts,
// as '%' and '_' do).
std::string compression_pattern(const std::string& ctyp);

// The units a logical channel of `at` is stored with.
struct ChannelUnits {
  std::int32_t unit_signal = 0;
  std::int32_t unit_calib = 0;
};

// The units that loading stores the logical channels of `at` with, found as
// loading finds them, for an epoch whose rows (epoch.path, its Station row
// stored) are not written yet: the signal traced back through those rows to
// the sensor component, the unit at the component's input and the calibration
// unit. nullopt where the rows alone do not lead to a component whose unit
// the run found: loading asks the database, and reports what is missing at
// its place.
std::optional<ChannelUnits> units_from_rows(respdb::Run& run, Epoch& epoch, PhysicalChannel& at);

// Logical channel `lchannel_nb` (its place under the physical channel, from 1).
void load_logical_channel(respdb::Run& run, Epoch& epoch, PhysicalChannel& at, std::int32_t lchannel_nb,
                          LogicalChannel& c);

}  // namespace siteload
