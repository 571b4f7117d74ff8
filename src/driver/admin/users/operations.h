#pragma once

#include "driver/admin/users/command.h"

namespace tarv::dba {

/// Whether the operation has the values that it needs; the first missing one is reported.
bool check_arguments(DbaContext& context);

/// Runs the operation of the command line or batch line, and reports its result. True when it succeeded.
bool run_operation(DbaContext& context);

}  // namespace tarv::dba
