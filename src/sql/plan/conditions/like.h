// string LIKE pattern [ESCAPE escape]; NOT LIKE is its negation.
#pragma once

#include <cstdint>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/expressions/value_expr.h"

namespace tarv {

/// A pattern match of a string. In parse mode 'ansi' the pattern is SQL's; otherwise it is a regular expression.
class SQLVTSCLike : public SQLVTSCSearchCond {
public:
    enum Mode : int32_t { kRegularExpression = 0, kAnsi = 1 };

    /// Takes the operands over; `escape` may be null. A non-zero `mode` is the ANSI match. The condition has the
    /// string's line.
    SQLVTSCLike(SQLVTSCValueExprPtr string, SQLVTSCValueExprPtr pattern, SQLVTSCValueExprPtr escape, int32_t mode);

    const SQLVTSCValueExpr& GetString() const { return *string; }
    const SQLVTSCValueExpr& GetPattern() const { return *pattern; }
    const SQLVTSCValueExpr* GetEscape() const { return escape.get(); }
    int32_t GetMode() const { return mode; }

    SQL_VTSC_SEARCH_COND_OPERATIONS;
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector&) override { return self; }

private:
    SQLVTSCValueExprPtr string;
    SQLVTSCValueExprPtr pattern;
    SQLVTSCValueExprPtr escape;
    int32_t mode;
};

}  // namespace tarv
