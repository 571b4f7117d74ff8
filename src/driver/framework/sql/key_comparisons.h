#pragma once

#include <algorithm>

#include "driver/framework/sql/operands.h"

// Comparisons of one column, or of several, with as many values.

namespace tarv::driver {

/// Columns and the values that they meet, as far as both lists reach.
struct KeyPairs {
    OperandList columns;
    OperandList values;

    size_t size() const { return std::min(columns.size(), values.size()); }
    KeyPairs first(size_t count) const { return {columns.first(count), values.first(count)}; }
    KeyPairs from(size_t index) const { return {columns.subspan(index), values.subspan(index)}; }
};

/// `op` is one of "=" to "<=".
DbStatus qdb_gen_basic_comparison(qdb_gen_context& context, qp_operand& left, QpCode op, qp_operand& right);

/// Each column with its value.
DbStatus qdb_gen_pairwise(qdb_gen_context& context, KeyPairs pairs, QpCode op, std::string_view connective);

/// Holds when any column differs from its value.
DbStatus qdb_gen_not_equal(qdb_gen_context& context, KeyPairs pairs);

/// The columns as one key, by ">" to "<=", between parentheses; see key_plans.h. `equal_columns` is for the trace.
DbStatus qdb_gen_key_comparison(qdb_gen_context& context, const qp_oper& condition, KeyPairs pairs, QpCode op,
                                size_t equal_columns = 0);

}  // namespace tarv::driver
