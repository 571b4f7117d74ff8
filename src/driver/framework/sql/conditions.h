#pragma once

#include "driver/framework/sql/context.h"

namespace tarv::driver {

/// Whether the condition makes its first operand's table the optional side of a join.
constexpr bool is_outer_reference(QpCode op) {
    return is_reference_operator(op) && op != QpCode::kRefSkip;
}

/// May write nothing: an outer reference belongs to a join's ON clause, where the database has those.
DbStatus qdb_gen_condition(qdb_gen_context& context, const qp_oper& condition);

/// Writes `keyword` and the conditions, or nothing when none of them has a text.
DbStatus qdb_gen_conditions(qdb_gen_context& context, std::string_view keyword, qp_node* chain);

}  // namespace tarv::driver
