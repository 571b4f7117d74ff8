/*
 * Plans two range tests on row values, BETWEEN and INRANGE, which share name resolution, the array
 * and type checks and the dump, and differ in CreateRS. BETWEEN compares the elements together as
 * rows, while INRANGE holds each position to its own bounds. The lower and upper rows may differ
 * in length from each other and from the tested row; only positions that have both a tested
 * element and a bound count. CheckTypes casts elements inside the rows, so it has to run before
 * CreateRS converts them.
 */
#include "sql/plan/conditions/range.h"

#include <algorithm>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/plan/conditions/comparison_types.h"

namespace tarv {

namespace {

using Elements = std::vector<const SQLVTSCValueExpr*>;

// The pointers are borrowed from the row, which gives CreateRS access by index; they hold only
// while the row keeps its elements.
Elements elements_of(const SQLVTSCRowValueConstr& row) {
    Elements elements;
    for (const SQLVTSCValueExprPtr& element : row.GetElements()) elements.push_back(element.get());
    return elements;
}

// The evaluable forms of `count` elements of `a` and of `b` from `first`, at each position `a`'s first.
void convert_pairs(const Elements& a, const Elements& b, size_t first, size_t count,
                   const SQLVTCreateRSContext& context, pSQLRSSCValueExprList& into_a, pSQLRSSCValueExprList& into_b) {
    for (size_t i = first; i < first + count; ++i) {
        into_a.push_back(a[i]->CreateRS(context));
        into_b.push_back(b[i]->CreateRS(context));
    }
}

// Compares `count` elements from position `first` as one row, so with `count` 1 it is a plain
// comparison of two values.
SQLSearchCondPtr comparison(const Elements& a, const Elements& b, size_t first, size_t count, int oper,
                            const SQLVTCreateRSContext& context) {
    pSQLRSSCValueExprList left;
    pSQLRSSCValueExprList right;
    convert_pairs(a, b, first, count, context, left, right);
    return std::make_unique<SQLRSSCComparison>(std::move(left), oper, std::move(right));
}

// A constant lower bound that is the upper bound too.
bool equal_bounds(const SQLVTSCValueExpr& lower, const SQLVTSCValueExpr& upper) {
    // A lower bound that is not constant answers false even when both bounds are the same
    // expression, and the range then stays a range.
    return lower.IsConstant() && sql_same_expression(lower, upper);
}

// A null side means no condition, so the other side is returned unwrapped; two nulls give null,
// which the caller has to handle.
SQLSearchCondPtr conjunction(SQLSearchCondPtr first, SQLSearchCondPtr second) {
    if (first == nullptr) return second;
    if (second == nullptr) return first;
    return std::make_unique<SQLRSSCAnd>(std::move(first), std::move(second));
}

}  // namespace

SQLVTSCRange::SQLVTSCRange(SQLVTSCRowValueConstrPtr expr, SQLVTSCRowValueConstrPtr lower,
                           SQLVTSCRowValueConstrPtr upper)
    : expr(std::move(expr)), lower(std::move(lower)), upper(std::move(upper)) {}

void SQLVTSCRange::MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) {
    sql_internal_error(kSearchConditionSource, __LINE__, "SQLVTSCRange::MapColumnIds() called");
}

SQLVTSCSearchCondPtr SQLVTSCRange::ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                                uint32_t flags, CompnrRestrictionMap&, const SQLWhereUsedHook* hook) {
    sql_resolve_names(expr, scopes, data, flags, hook);
    sql_resolve_names(lower, scopes, data, flags, hook);
    sql_resolve_names(upper, scopes, data, flags, hook);
    return self;
}

void SQLVTSCRange::CheckArrayUse() {
    for (SQLVTSCRowValueConstr* row : {expr.get(), lower.get(), upper.get()}) {
        for (SQLVTSCValueExprPtr& element : row->GetElements()) {
            element->CheckArrayUse();
            // Depth 1 is a plain value. All three rows are held to it, since a range needs an
            // ordering.
            if (element->GetDepth() != 1) RaiseSyntaxError("42I49", "Array values can only be compared for equality");
        }
    }
}

// Walks the three rows in step through their own cursors. For the tested row (a, b) with lower (1,
// 2) and upper (5), the first pass types a, 1 and 5 together and the second types b and 2.
// Elements past the end of the tested row, or tested ones past both bounds, are not reached, and
// CreateRS leaves them out as well.
void SQLVTSCRange::CheckTypes() {
    if (!expr->FirstElement()) return;
    bool has_lower = lower->FirstElement();
    bool has_upper = upper->FirstElement();
    while (has_lower || has_upper) {
        // A reference to the row's own pointer, so the cast below changes the row itself.
        SQLVTSCValueExprPtr& tested = expr->GetElements().Current();
        tested->CheckTypes();
        SQLVTTypeFlags tested_types = tested->GetTypeFlags();
        SQLVTTypeFlags lower_types;
        SQLVTTypeFlags upper_types;
        if (has_lower) {
            lower->GetElements().Current()->CheckTypes();
            lower_types = lower->GetElements().Current()->GetTypeFlags();
        }
        if (has_upper) {
            upper->GetElements().Current()->CheckTypes();
            upper_types = upper->GetElements().Current()->GetTypeFlags();
        }
        // A bound that has run out takes no part in the intersection; the remaining bound's types
        // count alone.
        SQLVTTypeFlags bound_types = !has_lower  ? upper_types
                                     : has_upper ? lower_types.IntersectPromoting(upper_types)
                                                 : lower_types;
        std::optional<uint32_t> type = sql_comparison_type(tested_types, bound_types);
        if (!type) {
            if (IsInRange()) RaiseSyntaxError("42T23", "Incompatible types for INRANGE operator");
            RaiseSyntaxError("42T02", "Incompatible types for BETWEEN operator");
        }
        sql_cast(tested, *type, 1);
        if (has_lower) sql_cast(lower->GetElements().Current(), *type, 1);
        if (has_upper) sql_cast(upper->GetElements().Current(), *type, 1);
        if (!expr->NextElement()) return;
        // A cursor that has reached its end is not advanced again, so the shorter bound stays
        // finished while the longer one goes on.
        if (has_lower) has_lower = lower->NextElement();
        if (has_upper) has_upper = upper->NextElement();
    }
}

void SQLVTSCRange::DumpAs(const char* word) const {
    SQLLogger& log = SQLLogger::Instance();
    const bool on = log.GetFlags() != 0;
    if (on) log << word << sql_endl << sql_indent << "expr: ";
    sql_dump_value_list(*expr);
    if (on) log << sql_endl << "lower: ";
    sql_dump_value_list(*lower);
    if (on) log << sql_endl << "upper: ";
    sql_dump_value_list(*upper);
    if (on) log << sql_endl << sql_unindent << ")" << sql_endl;
}

// Leading positions with equal constant bounds become an equality, because a row between two rows
// with a common prefix must have that prefix too. For (a, b) BETWEEN (1, 2) AND (1, 5), k is 1 and
// the result is a = 1 AND b BETWEEN 2 AND 5.
SQLSearchCondPtr SQLVTSCBetween::CreateRS(const SQLVTCreateRSContext& context) const {
    const Elements tested = elements_of(*expr);
    const Elements low = elements_of(*lower);
    const Elements high = elements_of(*upper);
    const size_t n = std::min(tested.size(), low.size());
    const size_t m = std::min(tested.size(), high.size());
    size_t k = 0;
    while (k < std::min(n, m) && equal_bounds(*low[k], *high[k])) ++k;

    SQLSearchCondPtr prefix = k > 0 ? comparison(tested, low, 0, k, kCompEqual, context) : nullptr;
    const size_t n_rest = n - k;
    const size_t m_rest = m - k;
    SQLSearchCondPtr rest;
    // One SQLRSSCBetween needs equally many lower and upper elements after the prefix.
    if (n_rest != 0 && m_rest == n_rest) {
        pSQLRSSCValueExprList operands;
        pSQLRSSCValueExprList lows;
        pSQLRSSCValueExprList highs;
        for (size_t i = k; i < k + n_rest; ++i) {
            operands.push_back(tested[i]->CreateRS(context));
            lows.push_back(low[i]->CreateRS(context));
            highs.push_back(high[i]->CreateRS(context));
        }
        rest = std::make_unique<SQLRSSCBetween>(std::move(operands), std::move(lows), std::move(highs));
    } else {
        // With (a, b) BETWEEN (1, 2) AND (3), n_rest is 2 and m_rest is 1, which gives (a, b) >=
        // (1, 2) AND a <= 3. A side with nothing left adds no condition, and if both are used up
        // the prefix stands alone.
        SQLSearchCondPtr at_least =
            n_rest != 0 ? comparison(tested, low, k, n_rest, kCompGreaterThanOrEqual, context) : nullptr;
        SQLSearchCondPtr at_most =
            m_rest != 0 ? comparison(tested, high, k, m_rest, kCompLessThanOrEqual, context) : nullptr;
        rest = conjunction(std::move(at_least), std::move(at_most));
    }
    SQLSearchCondPtr result = conjunction(std::move(prefix), std::move(rest));
    // Reached when the tested row is empty or both bounds are.
    if (result == nullptr) sql_internal_error(__FILE__, __LINE__, "SQLVTSCBetween::CreateRS(): empty row");
    return result;
}

SQLVTSCSearchCondPtr SQLVTSCBetween::Clone() const {
    return std::make_unique<SQLVTSCBetween>(expr->Clone(), lower->Clone(), upper->Clone());
}

// Each position yields its own condition, and all must hold. The tested row (a, b) with lower (1,
// 2) and upper (4) becomes a BETWEEN 1 AND 4 AND b >= 2.
SQLSearchCondPtr SQLVTSCInRange::CreateRS(const SQLVTCreateRSContext& context) const {
    const Elements tested = elements_of(*expr);
    const Elements low = elements_of(*lower);
    const Elements high = elements_of(*upper);
    const size_t all = std::min({tested.size(), low.size(), high.size()});
    pSQLRSSCSearchCondList conditions;
    for (size_t i = 0; i < all; ++i) {
        pSQLRSSCValueExprList operand;
        pSQLRSSCValueExprList from;
        convert_pairs(tested, low, i, 1, context, operand, from);
        // Equal constant bounds turn into an equality at any position here, not just in a leading
        // run as for BETWEEN.
        if (equal_bounds(*low[i], *high[i])) {
            conditions.push_back(std::make_unique<SQLRSSCComparison>(std::move(operand), kCompEqual, std::move(from)));
            continue;
        }
        pSQLRSSCValueExprList to;
        to.push_back(high[i]->CreateRS(context));
        conditions.push_back(std::make_unique<SQLRSSCBetween>(std::move(operand), std::move(from), std::move(to)));
    }
    // Beyond `all`, at most one bound still has tested positions. If the tested row is the
    // shortest, the loop bound equals `all` and nothing is added.
    if (all < low.size()) {
        for (size_t i = all; i < std::min(tested.size(), low.size()); ++i)
            conditions.push_back(comparison(tested, low, i, 1, kCompGreaterThanOrEqual, context));
    } else if (all < high.size()) {
        for (size_t i = all; i < std::min(tested.size(), high.size()); ++i)
            conditions.push_back(comparison(tested, high, i, 1, kCompLessThanOrEqual, context));
    }
    if (conditions.empty()) sql_internal_error(__FILE__, __LINE__, "SQLVTSCInRange::CreateRS(): empty row");
    // A single condition is returned as it is, without an SQLRSSCAnd around it.
    if (conditions.size() == 1) return std::move(conditions.front());
    return std::make_unique<SQLRSSCAnd>(std::move(conditions));
}

SQLVTSCSearchCondPtr SQLVTSCInRange::Clone() const {
    return std::make_unique<SQLVTSCInRange>(expr->Clone(), lower->Clone(), upper->Clone());
}

}  // namespace tarv
