#pragma once
// The shared backend: a PostgreSQL server reached through libpq, by URI or by
// service name.

#include <memory>

#include "session.h"

namespace respdb::db {

std::unique_ptr<Session> connect_postgres(const ConnectOptions& options, Outcome& failure);

}  // namespace respdb::db
