#pragma once
// The checks of an epoch as a whole, apart from its channels: its dates, and
// hardware it shares with another station at the same time.

#include <string>
#include <vector>

#include "database.h"
#include "epoch.h"

namespace respbuild {

// The findings, each "NET.STA ondate: check: message".
std::vector<std::string> epoch_findings(Database& db, const EpochRow& epoch);

}  // namespace respbuild
