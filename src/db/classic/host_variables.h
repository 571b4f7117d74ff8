// The values of a statement's parameters. Failures are query errors.
#pragma once

#include "db/classic/sql_id.h"

namespace tarv::classic {

qp_value qp_input_value(const SqlInput& input);

/// A variable keeps to the kind, text or number, that the statement or its first value has given it.
bool fill_where_var(qpc_hostvar& variable, const qp_value& value);

/// Reads the caller's variables for the parameters that are not bound explicitly, and the clock.
bool qp_bind_host_variables(SqlId& query);

}  // namespace tarv::classic
