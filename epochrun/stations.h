#pragma once
// The stations of the database as a whole: the list an operator (or bash
// completion) picks the codes to type from, and the note that tells an
// operator why a station typed lists nothing.

#include <string>

#include "read_only_database.h"

namespace epochrun {

// `epochrun --stations`: every stored station as STA.NET, one a line, on
// standard output. Returns the exit status.
int list_stations();

// For a station that has no epoch: one line on standard error saying that no
// such station is stored and, where the codes read the other way round name
// a stored station, that that one is. Nothing when the station is stored, or
// when the database cannot tell (the note is a courtesy; the run's own
// statements report their failures).
void note_station_not_stored(respdb::ReadOnlyDatabase& db, const std::string& sta2, const std::string& net2);

}  // namespace epochrun
