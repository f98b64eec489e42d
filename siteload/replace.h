#pragma once
// --replace: a station epoch of the file whose key (station, network and
// on-date) is stored replaces the stored one. The key stays, so nothing that
// names the epoch by it changes; its rows (the Station row, the hardware,
// the signal flow and the channels) are replaced whole. An epoch the file
// gives as it is stored is left alone, its load dates kept.

#include "epoch.h"
#include "run.h"

namespace siteload {

// Readies the database for the epoch about to be loaded, whose block is
// parsed: holds the epoch's lock to the end of the run, and, when the epoch
// is stored and differs from the file's, deletes the stored rows so that the
// block is written in their place. Returns what becomes of the epoch; an
// unchanged epoch's block is loaded under a Station row left as stored
// (ParentRow::stored_before), which writes nothing.
respdb::Run::RecordStatus make_way_for(respdb::Run& run, Epoch& epoch);

}  // namespace siteload
