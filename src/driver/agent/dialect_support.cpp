/*
 * Finds a dialect's text for an operator by the operands' described types, refuses RAW comparisons
 * by throwing SQLExUnsupported, and wraps small values and patterns as native expression nodes.
 * The functions are independent of one another, save that the RAW pair check uses the fixed-length
 * test and the shared refusal.
 */
#include "driver/agent/dialect_support.h"

#include "sql/base/exceptions.h"

namespace tarv::driver {

const char* nat_pattern_for(std::span<const TypePattern> patterns, int32_t op, const SQLRSSCValueExpr& left,
                            const SQLRSSCValueExpr& right) {
    const int32_t left_type = left.GetColumnDescriptor().type;
    const int32_t right_type = right.GetColumnDescriptor().type;
    // The first exact match wins; types are not promoted, so an entry for one numeric type does
    // not serve another.
    for (const TypePattern& pattern : patterns) {
        if (pattern.op == op && pattern.left == left_type && pattern.right == right_type) return pattern.pattern;
    }
    return nullptr;
}

bool nat_fixed_length(const ColumnDescriptor& descriptor) {
    return descriptor.length_kind == kLengthFixed;
}

void nat_refuse_varying_raw() {
    throw SQLExUnsupported("Comparison of varying length RAW expressions is not supported");
}

void nat_check_raw_pair(const ColumnDescriptor& left, const ColumnDescriptor& right) {
    // The left side alone decides whether the check applies.
    if (left.type != QUARL_RAW) return;
    if (!nat_fixed_length(left) || !nat_fixed_length(right)) nat_refuse_varying_raw();
    if (left.length != right.length)
        throw SQLExUnsupported("Comparison of unequal length RAW expressions is not supported");
}

SQLRSNatValueExprPtr nat_int_const(int32_t value) {
    return std::make_shared<SQLRSNatIntConst>(value);
}

SQLRSNatValueExprPtr nat_function(std::string pattern, SQLRSNatValueExprList arguments) {
    return std::make_shared<SQLRSNatPTFFFunc>(std::move(pattern), std::move(arguments));
}

int32_t nat_integer_value(const SQLRSSCValueExpr& expression) {
    // The cast is unchecked: the caller must pass a constant.
    return static_cast<const SQLRSSCConstant&>(expression).GetValue().GetInteger();
}

const SQLRSSCStringConst& nat_space_constant() {
    // Allocated once and not destroyed, so the reference stays valid during process exit.
    static const SQLRSSCStringConst& space = *new SQLRSSCStringConst(" ");
    return space;
}

}  // namespace tarv::driver
