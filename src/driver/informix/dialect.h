#pragma once

#include <optional>
#include <string>

#include "driver/framework/driver_ops.h"
#include "driver/framework/sql/dialect.h"
#include "driver/framework/sql/sql_request.h"

// The pieces of SQL text that Informix writes its own way: MOD, optimiser hints, and which conditions it can evaluate.

namespace tarv::driver {

class InformixDialect final : public SqlDialect {
public:
    Written gen_mod(qdb_gen_context& context, qp_subexpr& subexpr) override;
    qdb_hints hints_text(const qps_select& select, const qps_hints& hints) override;
};

/// Whether Informix can evaluate the operator on its operands; `right` is null for an operator with one.
OperatorSupport inf_supports_expression(int code, qp_operand* left, qp_operand* right);

/// The hints of a cursor that the generator is about to write.
qdb_hints inf_plan_hints(const dbs_sql_request& request);

/// The database's name of an index of the table.
std::string inf_index_name_of(const dbs_dd& dd, const dbs_index& index);

}  // namespace tarv::driver
