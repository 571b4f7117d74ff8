#pragma once

#include <optional>

namespace tarv {
struct qp_operand;
struct qp_subexpr;
}  // namespace tarv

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

    /// An operand of a comparison that must ignore trailing blanks.
    virtual Written gen_trimmed_compare(qdb_gen_context&, qp_operand&) { return std::nullopt; }
    virtual Written gen_trim(qdb_gen_context&, qp_operand&) { return std::nullopt; }

    /// A bind marker with its type.
    virtual Written gen_cast_param(qdb_gen_context&, qp_operand&) { return std::nullopt; }
    virtual Written gen_cast_double(qdb_gen_context&, qp_operand&) { return std::nullopt; }
    virtual Written gen_cast_char(qdb_gen_context&, qp_operand&) { return std::nullopt; }

    /// The lock clause of a SELECT.
    virtual Written for_update_clause(qdb_gen_context&) { return std::nullopt; }
};

}  // namespace tarv::driver
