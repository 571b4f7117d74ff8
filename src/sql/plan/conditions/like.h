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

    SQLSearchCondPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void Dump() const override;
    /// Never received.
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// Resolves the three operands; a combined string of one column stands for it, one of several raises 42I08.
    SQLVTSCSearchCondPtr ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                      uint32_t flags, CompnrRestrictionMap& restrictions,
                                      const SQLWhereUsedHook* hook) override;
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector&) override { return self; }
    /// Neither the string nor the pattern may be an array (42T05).
    void CheckArrayUse() override;
    /// The string, then the pattern, then the escape must be able to be STRING (42T05), and are cast to it.
    void CheckTypes() override;
    SQLVTSCSearchCondPtr Clone() const override;

private:
    SQLVTSCValueExprPtr string;
    SQLVTSCValueExprPtr pattern;
    SQLVTSCValueExprPtr escape;
    int32_t mode;
};

}  // namespace tarv
