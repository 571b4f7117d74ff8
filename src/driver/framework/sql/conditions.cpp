#include "driver/framework/sql/conditions.h"

#include <algorithm>
#include <ranges>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/server_property.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/sql/key_comparisons.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using enum QpCode;

DbStatus unexpected(const qp_oper& condition, std::source_location where = std::source_location::current()) {
    return dbs_status(dbs_internal_error(Condition::kUnexpected, {int64_t{to_int(condition.op)}}, where));
}

KeyPairs pairs_of(const qp_oper& condition) {
    return {qdb_operand_list(condition.first), qdb_operand_list(condition.second)};
}

struct Range {
    KeyPairs lower, upper;
};

/// The leading columns whose two bounds are one variable.
size_t equal_prefix(const Range& range) {
    size_t count = 0;
    for (; count < std::min(range.lower.size(), range.upper.size()); ++count) {
        const qps_bind_var* variable = qdb_variable_of(*range.lower.values[count]);
        if (!variable || variable != qdb_variable_of(*range.upper.values[count])) break;
    }
    return count;
}

/// `write_bound` is called for the lower bound with `lower_op`, and then for the upper one.
template <class WriteBound>
DbStatus write_bounds(qdb_gen_context& context, const qp_oper& condition, const Range& range, QpCode lower_op,
                      std::string_view connective, QpCode upper_op, WriteBound write_bound) {
    const auto checked = [&](DbStatus status, const char* bound) {
        if (!status) dbs_mesg_printf("\nError in %s in %s operand.", bound, qp_oper_name(condition.op));
        return status;
    };
    if (DbStatus status = checked(write_bound(range.lower, lower_op), "lower boundary"); !status) return status;
    context << connective;
    return checked(write_bound(range.upper, upper_op), "upper boundary");
}

DbStatus write_inside(qdb_gen_context& context, const qp_oper& condition, const Range& range) {
    const bool as_key = condition.op == kBetween;
    const size_t equal = equal_prefix(range);
    if (DbStatus status = qdb_gen_pairwise(context, range.lower.first(equal), kEqual, " AND "); !status) {
        dbs_mesg_printf("\nError in between -> eq expr (operator %d).", to_int(condition.op));
        return status;
    }
    if (equal == range.lower.size()) {
        dbs_log_trace("\nAll (%zu) columns in %s optimized.", equal, as_key ? "BETWEEN" : "INRANGE");
        return {};
    }
    if (equal > 0) context << " AND ";
    return write_bounds(context, condition, {range.lower.from(equal), range.upper.from(equal)}, kGreaterEqual, " AND ",
                        kLessEqual, [&](KeyPairs pairs, QpCode op) {
                            return as_key ? qdb_gen_key_comparison(context, condition, pairs, op, equal)
                                          : qdb_gen_pairwise(context, pairs, op, " AND ");
                        });
}

DbStatus write_outside(qdb_gen_context& context, const qp_oper& condition, const Range& range) {
    const DbStatus result =
        write_bounds(context << "(", condition, range, kLess, " OR ", kGreater, [&](KeyPairs pairs, QpCode op) {
            return condition.op == kNotBetween ? qdb_gen_key_comparison(context, condition, pairs, op)
                                               : qdb_gen_pairwise(context, pairs, op, " OR ");
        });
    context << ")";
    return result;
}

DbStatus write_range(qdb_gen_context& context, const qp_oper& condition) {
    if (condition.second->type != kSubexpr) return unexpected(condition);
    const OperandList columns = qdb_operand_list(condition.first);
    const auto& bounds = condition.second->subexpr->operands;
    const Range range{{columns, qdb_operand_list(bounds[0])}, {columns, qdb_operand_list(bounds[1])}};
    const bool inside = condition.op == kBetween || condition.op == kInRange;
    return inside ? write_inside(context, condition, range) : write_outside(context, condition, range);
}

DbStatus write_ordering(qdb_gen_context& context, const qp_oper& condition) {
    const KeyPairs pairs = pairs_of(condition);
    if (pairs.size() != 1) return qdb_gen_key_comparison(context, condition, pairs, condition.op);
    const DbStatus status = qdb_gen_basic_comparison(context, *pairs.columns[0], condition.op, *pairs.values[0]);
    if (!status) dbs_mesg_printf("\nError in basic expr.");
    return status;
}

/// The condition of a join, said once more so that it cannot lose a row.
DbStatus write_repeated_reference(qdb_gen_context& context, qp_operand& left, qp_operand& right) {
    if (DbStatus status = qdb_gen_basic_comparison(context << "(", left, kEqual, right); !status) return status;
    if (DbStatus status = write_operand(context << " OR ", left); !status) return status;
    if (DbStatus status = write_operand(context << " IS NULL OR ", right); !status) return status;
    context << " IS NULL)";
    return {};
}

DbStatus write_marked_reference(qdb_gen_context& context, qp_operand& left, qp_operand& right) {
    if (DbStatus status = write_operand(context, left); !status) return status;
    context << " (+) = ";
    const auto constant = std::ranges::find(context.join_constants, &right);
    if (constant == context.join_constants.end()) return write_operand(context, right);
    context << formatted("CTab.c%td", constant - context.join_constants.begin());
    return {};
}

DbStatus write_outer_reference(qdb_gen_context& context, const qp_oper& condition) {
    const KeyPairs pairs = pairs_of(condition);
    if (std::ranges::any_of(pairs.columns, [](const qp_operand* left) { return qdb_variable_of(*left); })) {
        dbs_begin_internal_error(Condition::kUnexpected, {int64_t{to_int(condition.op)}});
        dbs_mesg_printf("\nInternal Tree transformation failed.");
        return dbs_status(dbs_mesg_flush());
    }
    if (context.in_join) return qdb_gen_pairwise(context, pairs, kEqual, " AND ");
    const uint32_t flags = dbs_properties().sql_flags2;
    const bool ansi = (flags & kSql2AnsiOuterJoins) != 0;
    if (ansi && !(flags & kSql2RepeatJoinConditions)) return {};
    return write_separated(context, std::views::iota(size_t{0}, pairs.size()), " AND ", [&](size_t i) {
        return (ansi ? write_repeated_reference : write_marked_reference)(context, *pairs.columns[i], *pairs.values[i]);
    });
}

DbStatus write_like(qdb_gen_context& context, const qp_oper& condition) {
    const qp_subexpr* pair = condition.second->type == kSubexpr ? condition.second->subexpr : nullptr;
    qp_operand& pattern = pair ? *pair->operands[0] : *condition.second;
    qp_operand* escape = pair ? pair->operands[1] : nullptr;
    const bool is_pattern = !pair || pair->op == kAlike || pair->op == kNotAlike;
    if (!is_pattern || !qdb_variable_of(pattern) || (escape && !qdb_variable_of(*escape))) return unexpected(condition);
    if (DbStatus status = write_operand(context, *condition.first); !status) return status;
    if (DbStatus status = write_operand(context << (condition.op == kAlike ? " LIKE " : " NOT LIKE "), pattern);
        !status) {
        return status;
    }
    return escape ? write_operand(context << " ESCAPE ", *escape) : DbStatus();
}

DbStatus write_regular_expression(qdb_gen_context& context, const qp_oper& condition) {
    if (condition.op == kNotLike) context << "NOT ";
    const auto written = context.dialect.gen_like_regexp(context, *condition.first, *condition.second);
    return written ? dbs_status(*written) : unexpected(condition);
}

DbStatus write_in(qdb_gen_context& context, const qp_oper& condition) {
    const qps_bind_var* set = qdb_variable_of(*condition.second);
    if (set && set->is_set && set->members.empty()) {
        context << (condition.op == kIn ? " 1=0 " : " 1=1 ");
        return {};
    }
    if (DbStatus status = write_operand(context, *condition.first); !status) return status;
    const bool lone_value = set && !set->is_set;
    context << (condition.op == kIn ? " IN " : " NOT IN ") << (lone_value ? "(" : "");
    const DbStatus result = write_operand(context, *condition.second);
    context << (lone_value ? ")" : "");
    return result;
}

DbStatus write_exists(qdb_gen_context& context, const qp_oper& condition) {
    if (condition.second->type != kServerSubquery) return unexpected(condition);
    return write_operand(context << (condition.op == kExists ? "EXISTS " : "NOT EXISTS "), *condition.second);
}

DbStatus write_null_test(qdb_gen_context& context, const qp_oper& condition) {
    const DbStatus result = write_operand(context, *condition.first);
    context << (condition.op == kQpIsNull ? " IS NULL " : " IS NOT NULL ");
    return result;
}

DbStatus write_member(qdb_gen_context& context, const qp_node& node) {
    if (node.is_leaf()) return qdb_gen_condition(context, *node.oper);
    const size_t start = context.text.size();
    if (DbStatus status = qdb_gen_conditions(context, "(", node.chain); !status) return status;
    if (context.text.size() > start) context << ")";
    return {};
}

}  // namespace

DbStatus qdb_gen_condition(qdb_gen_context& context, const qp_oper& condition) {
    if (condition.op == kQpIsNull || condition.op == kQpIsNotNull) return write_null_test(context, condition);
    const auto every = [&](QpCode op) { return qdb_gen_pairwise(context, pairs_of(condition), op, " AND "); };
    switch (condition.op) {
        case kEqual:
        case kRefSkip: return every(kEqual);
        case kNotEqual: return qdb_gen_not_equal(context, pairs_of(condition));
        case kGreater:
        case kGreaterEqual:
        case kLess:
        case kLessEqual: return write_ordering(context, condition);
        case kEveryGreater: return every(kGreater);
        case kEveryGreaterEqual: return every(kGreaterEqual);
        case kEveryLess: return every(kLess);
        case kEveryLessEqual: return every(kLessEqual);
        case kBetween:
        case kNotBetween:
        case kInRange:
        case kNotInRange: return write_range(context, condition);
        case kRefClear:
        case kRefSetUnref:
        case kRefClearUnref: return write_outer_reference(context, condition);
        case kAlike:
        case kNotAlike: return write_like(context, condition);
        case kLike:
        case kNotLike: return write_regular_expression(context, condition);
        case kIn:
        case kNotIn: return write_in(context, condition);
        case kExists:
        case kNotExists: return write_exists(context, condition);
        default: return unexpected(condition);
    }
}

DbStatus qdb_gen_conditions(qdb_gen_context& context, std::string_view keyword, qp_node* chain) {
    const size_t start = context.text.size();
    for (const qp_node& node : QpChain(chain)) {
        const size_t before = context.text.size();
        context << (before == start ? keyword : node.connective == QpConnective::kAnd ? " AND " : " OR ");
        const size_t after_connective = context.text.size();
        if (DbStatus status = write_member(context, node); !status) return status;
        if (context.text.size() == after_connective) context.text.resize(before);
    }
    return {};
}

}  // namespace tarv::driver
