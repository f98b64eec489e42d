/*
 * Runs a caller's work on a read-only snapshot session opened for that one call, and turns a
 * failed connection or statement into a status and a text for the client.
 */
#include "snapshot.h"

#include <cstdio>

namespace respserve {

std::optional<SnapshotFailure> on_snapshot(const respdb::Settings& settings,
                                           const std::function<void(respbuild::Database&)>& work) {
  respdb::db::ConnectOptions options;
  options.read_only = true;
  options.snapshot = true;
  respdb::db::Outcome failure;
  auto session = respdb::connect_with(settings, options, failure);
  if (!session) {
    // The reason names the server; the operator reads it, the client need not.
    std::fprintf(stderr, "respserve: cannot connect: %s\n", failure.message.c_str());
    return SnapshotFailure{503, "the database cannot be reached; try again later"};
  }
  std::optional<SnapshotFailure> failed;
  try {
    respbuild::Database db(*session);
    // Only DatabaseFailure is caught here; anything else that work throws goes on to the caller,
    // past the rollback below.
    work(db);
  } catch (const respdb::DatabaseFailure& error) {
    std::fprintf(stderr, "respserve: database error: %s\n", error.outcome.message.c_str());
    failed = SnapshotFailure{500, "the database failed to answer"};
  }
  session->rollback();
  return failed;
}

}  // namespace respserve
