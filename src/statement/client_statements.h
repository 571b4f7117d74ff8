#pragma once

#include "db/client/client.h"

namespace tarv {

/// Runs the database client's own queries, all of which the classic grammar accepts, whatever the version of the
/// development tools.
StatementFactory& client_statement_factory();

}  // namespace tarv
