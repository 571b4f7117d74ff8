#pragma once

#include <cstdint>

#include "driver/framework/sql/sql_request.h"

// The numbers that input variables hold, as every database layer binds them.

namespace tarv::driver {

/// The variable's number: from its row form, or with kBindNative an int32_t or a double by its flags.
double qdb_var_number(const qdb_var& variable);

/// The number to bind for a type whose values run from `low` to `high`: the lowest or the highest for a range's
/// ends, and the value clamped into them where the variable asks for it.
double qdb_bind_number(const qdb_var& variable, double low, double high);

/// The same as a whole number within 32 bits; NaN gives 0.
int32_t qdb_bind_integer(const qdb_var& variable, double low, double high);

}  // namespace tarv::driver
