#pragma once

#include "driver/framework/driver_ops.h"
#include "driver/framework/sql/dialect.h"

namespace tarv::driver {

/// Oracle's spelling of the expressions that the generator cannot write in standard SQL.
class OracleDialect final : public SqlDialect {
public:
    Written gen_mod(qdb_gen_context& context, qp_subexpr& subexpr) override;
    Written gen_substr(qdb_gen_context& context, qp_subexpr& subexpr) override;
    Written gen_cast_char(qdb_gen_context& context, const qps_select_item& item) override;
    Written gen_cast_fixed_text(qdb_gen_context& context, qp_operand& operand) override;
    Written gen_like_regexp(qdb_gen_context& context, qp_operand& text, qp_operand& pattern) override;
    Written gen_trimmed_compare(qdb_gen_context& context, const std::function<int()>& write_value) override;
    Written gen_trim(qdb_gen_context& context, qp_operand& trim) override;
    qdb_hints hints_text(const qps_select& select, const qps_hints& hints) override;
    qdb_hints gen_subquery_hints(const qps_select& select) override;
};

/// Whether Oracle evaluates a condition; 1 and 2 leave it to the driver, negative after an internal error.
OperatorSupport ora_sql_operator(QpCode op, qp_operand* left, qp_operand* right);

}  // namespace tarv::driver
