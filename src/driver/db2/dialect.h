#pragma once

#include "driver/framework/driver_ops.h"
#include "driver/framework/sql/dialect.h"

namespace tarv::driver {

class Db2Dialect final : public SqlDialect {
public:
    Written gen_mod(qdb_gen_context& context, qp_subexpr& subexpr) override;
    Written gen_substr(qdb_gen_context& context, qp_subexpr& subexpr) override;
    Written gen_trim(qdb_gen_context& context, qp_operand& trim) override;
    Written gen_cast_param(qdb_gen_context& context, const qps_bind_var& variable) override;
    Written gen_cast_double(qdb_gen_context& context, qp_operand& operand) override;
    Written for_update_clause(qdb_gen_context& context, uint32_t select_flags) override;
};

/// How many rows a SELECT is to deliver, and for how many it is to be optimised.
qdb_hints db2_setup_hints(const dbs_sql_request& request);

/// Whether DB2 evaluates a condition as the driver would. Marks the variables and divisors that need a cast.
OperatorSupport db2_sql_operator(QpCode op, qp_operand* left, qp_operand* right);

/// An internal error: returns -1.
int db2_report_missing_offset(const qp_subexpr& substring);

// The places of a substring's operands.
inline constexpr size_t kSubstringText = 0, kSubstringPosition = 1, kSubstringLength = 3;

}  // namespace tarv::driver
