#pragma once
// The embedded backend: one SQLite file, one connection, the run's whole
// transaction under the write lock.

#include <memory>
#include <string>

#include "session.h"

namespace respdb::db {

// `path` is the part of the connect alias after "sqlite:".
std::unique_ptr<Session> connect_sqlite(const std::string& path, const ConnectOptions& options,
                                        Outcome& failure);

}  // namespace respdb::db
