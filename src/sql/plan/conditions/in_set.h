// x IN (e1, e2, ...): the membership of a value in a list of values. NOT IN is its negation.
#pragma once

#include <cstdint>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/expressions/value_expr.h"
#include "sql/plan/expressions/value_expr_list.h"

namespace tarv {

/// Whether `expr` is one of the values of `set`. An IN list on the company-number column in parse mode 'ansi'
/// also restricts the companies that the column's table is read for; the condition stays and is evaluated.
class SQLVTSCInSet : public SQLVTSCSearchCond {
public:
    /// Takes the value and the list over; the condition has the value's line.
    SQLVTSCInSet(SQLVTSCValueExprPtr expr, SQLVTSCValueExprList set);

    const SQLVTSCValueExpr& GetExpr() const { return *expr; }
    const SQLVTSCValueExprList& GetSet() const { return set; }

    SQL_VTSC_SEARCH_COND_OPERATIONS;
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector&) override { return self; }

private:
    void RestrictCompanies(const SQLVTSCColumnRef& column, uint32_t flags, CompnrRestrictionMap& restrictions);

    SQLVTSCValueExprPtr expr;
    SQLVTSCValueExprList set;
};

}  // namespace tarv
