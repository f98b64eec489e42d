#pragma once
// Work on one read-only snapshot of the database, on a session of its own:
// what the service's small answers (curves, the web view's pages) share.

#include <functional>
#include <optional>
#include <string>

#include "database.h"
#include "settings.h"

namespace respserve {

struct SnapshotFailure {
  int status = 500;    // 503: no connection; 500: a statement failed
  std::string detail;  // for the client: the server's own words go to standard error
};

std::optional<SnapshotFailure> on_snapshot(const respdb::Settings& settings,
                                           const std::function<void(respbuild::Database&)>& work);

}  // namespace respserve
