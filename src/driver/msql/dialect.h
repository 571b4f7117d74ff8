#pragma once

#include <string>

#include "driver/framework/driver_ops.h"
#include "driver/framework/sql/dialect.h"
#include "driver/framework/sql/sql_request.h"

// SQL Server's forms of SQL text: its functions and casts, its table and query hints, and the conditions that it
// evaluates as the driver would.

namespace tarv::driver {

class MsqlDialect final : public SqlDialect {
public:
    Written gen_mod(qdb_gen_context& context, qp_subexpr& subexpr) override;
    Written gen_substr(qdb_gen_context& context, qp_subexpr& subexpr) override;
    Written gen_trim(qdb_gen_context& context, qp_operand& trim) override;
    Written gen_cast_double(qdb_gen_context& context, qp_operand& operand) override;
    Written gen_cast_char(qdb_gen_context& context, const qps_select_item& item) override;
    qdb_hints hints_text(const qps_select& select, const qps_hints& hints) override;

    /// The request whose statement is being written; a locking one takes its locks through table hints.
    void set_request(const dbs_sql_request* request) { request_ = request; }

private:
    const dbs_sql_request* request_ = nullptr;
};

MsqlDialect& msql_dialect();

/// The hints of a statement, decided when its cursor is opened.
qdb_hints msql_select_hints(const dbs_sql_request& request);

/// What a table's storage parameters say of hints and indexes.
struct StorageHints {
    bool use_indexes = true;
    bool index_hints = true;
    int32_t cluster = 1;
};

/// From the parameter text of a table; see `msql_storage_hints`.
StorageHints msql_parse_storage_hints(std::string_view parameters);

/// Nothing when the parameter files cannot be read.
std::optional<StorageHints> msql_storage_hints(const dbs_dd& dd);

/// Whether SQL Server evaluates a condition as the driver would. Marks the text columns that a concatenation or a
/// substring uses, which are then selected as fixed-length text, and the divisors.
OperatorSupport msql_sql_operator(QpCode op, qp_operand* left, qp_operand* right);

/// "I", the table's name without its owner, "_", and the index's own name or its number and "a". Nothing, after an
/// internal error, for a table name without an owner.
std::optional<std::string> msql_index_name(const dbs_dd& dd, const dbs_index& index);

}  // namespace tarv::driver
