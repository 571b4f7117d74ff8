#pragma once

#include <functional>
#include <optional>

#include "driver/framework/query/db_expression.h"
#include "driver/framework/sql/hints.h"

namespace tarv::driver {

struct qdb_gen_context;

/// The pieces of SQL text that a database layer writes itself. Each appends to the statement that is being generated
/// and returns 0 or -1; nothing means that the layer has no form of its own, and that the generator's applies.
class SqlDialect {
public:
    using Written = std::optional<int>;

    virtual ~SqlDialect() = default;

    virtual Written gen_concat(qdb_gen_context&, qp_subexpr&) { return std::nullopt; }
    virtual Written gen_mod(qdb_gen_context&, qp_subexpr&) { return std::nullopt; }
    virtual Written gen_substr(qdb_gen_context&, qp_subexpr&) { return std::nullopt; }
    virtual Written gen_like_regexp(qdb_gen_context&, qp_operand& /*text*/, qp_operand& /*pattern*/) {
        return std::nullopt;
    }

    /// One side of a comparison that must ignore trailing blanks; `write_value` writes the value itself.
    virtual Written gen_trimmed_compare(qdb_gen_context&, const std::function<int()>& /*write_value*/) {
        return std::nullopt;
    }
    virtual Written gen_trim(qdb_gen_context&, qp_operand&) { return std::nullopt; }

    /// A bind marker with its type.
    virtual Written gen_cast_param(qdb_gen_context&, const qps_bind_var&) { return std::nullopt; }
    virtual Written gen_cast_double(qdb_gen_context&, qp_operand&) { return std::nullopt; }
    /// A bound text blank-padded to the length of its column.
    virtual Written gen_cast_fixed_text(qdb_gen_context&, qp_operand&) { return std::nullopt; }
    virtual Written gen_cast_char(qdb_gen_context&, const qps_select_item&) { return std::nullopt; }

    /// The lock clause of a SELECT; `select_flags` are the request's.
    virtual Written for_update_clause(qdb_gen_context&, uint32_t /*select_flags*/) { return std::nullopt; }

    /// `hints` are those of the SELECT, or the generator's choice where it has none.
    virtual qdb_hints hints_text(const qps_select&, const qps_hints& /*hints*/) { return {}; }
    virtual qdb_hints gen_subquery_hints(const qps_select&) { return {}; }
};

}  // namespace tarv::driver
