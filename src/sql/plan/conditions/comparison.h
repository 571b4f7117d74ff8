// The comparison of two row values: a = 5, (a, b) < (1, 2), t1._compnr = t2._compnr.
#pragma once

#include <cstdint>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/expressions/row_value_constr.h"

namespace tarv {

/// `left` `op` `right`. Operators 0 to 5 ("=", "<>", "<", ">", "<=", ">=") compare the rows as wholes; 6 to 9
/// ("#<", "#>", "#<=", "#>=") require their relation of every element pair. After name resolution both rows are
/// equally long; after the type check every element pair is cast to one type.
class SQLVTSCComparison : public SQLVTSCSearchCond {
public:
    enum Operator : int32_t {
        kEqual = 0,
        kNotEqual = 1,
        kLess = 2,
        kGreater = 3,
        kLessOrEqual = 4,
        kGreaterOrEqual = 5,
        kEachLess = 6,
        kEachGreater = 7,
        kEachLessOrEqual = 8,
        kEachGreaterOrEqual = 9,
    };

    /// Takes both rows over; the comparison has the left row's line.
    SQLVTSCComparison(SQLVTSCRowValueConstrPtr left, int32_t op, SQLVTSCRowValueConstrPtr right);

    const SQLVTSCRowValueConstr& GetLeft() const { return *left; }
    const SQLVTSCRowValueConstr& GetRight() const { return *right; }
    int32_t GetOperator() const { return op; }

    SQL_VTSC_SEARCH_COND_OPERATIONS;
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector&) override { return self; }

private:
    SQLVTSCRowValueConstrPtr left;
    SQLVTSCRowValueConstrPtr right;
    int32_t op;
};

/// "=", "<>", "<", ">", "<=", ">=", "#<", "#>", "#<=", "#>=" for the operators 0 to 9.
const char* sql_comparison_operator_text(int32_t op);

}  // namespace tarv
