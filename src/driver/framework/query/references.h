// The rows that stand in for the missing row of an optional reference.
#pragma once

#include "db/query/diagnostics.h"
#include "driver/framework/query/query_table.h"

namespace tarv::driver {

/// What the table's row is looked up by.
inline qp_operand* qs_referencing_operand(const qps_table& target) {
    return target.references.back()->second;
}

/// Whether every part of the referencing value is there, so that a row can be looked for.
QpResult qs_fill_check_eval(const qps_table& target);

/// Marks the table's row as missing, and gives its columns the state that the mode of its reference asks for.
[[nodiscard]] bool qs_perm_unref_columns(qps_table& target);

}  // namespace tarv::driver
