// CASE and COALESCE: the simple CASE (CASE operand WHEN value THEN result ... ELSE result END), the searched CASE
// (CASE WHEN condition THEN result ... ELSE result END) and COALESCE, whose arguments are clauses that carry only a
// result. The literal NULL as a result is no expression: the result is absent.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/expressions/value_expr.h"

namespace tarv {

/// One WHEN clause, or one argument of a COALESCE; it owns what it holds. Its line is that of its first
/// expression.
class SQLVTSCCaseWhenClause : public SQLVTObject {
public:
    /// A simple CASE's clause; `result` is null for THEN NULL.
    SQLVTSCCaseWhenClause(SQLVTSCValueExprPtr when_operand, SQLVTSCValueExprPtr result);
    /// A searched CASE's clause.
    SQLVTSCCaseWhenClause(SQLVTSCSearchCondPtr when_condition, SQLVTSCValueExprPtr result);
    /// An argument of a COALESCE.
    explicit SQLVTSCCaseWhenClause(SQLVTSCValueExprPtr result);

    /// A whole copy, with line 0.
    std::unique_ptr<SQLVTSCCaseWhenClause> Clone() const;

    SQLVTSCValueExprPtr when_operand;
    SQLVTSCSearchCondPtr when_condition;
    SQLVTSCValueExprPtr result;
};

using SQLVTSCCaseWhenClausePtr = std::unique_ptr<SQLVTSCCaseWhenClause>;

/// The clauses of a CASE in the order written.
class SQLVTSCCaseWhenClauseList : public SQLVTObject {
public:
    void Append(SQLVTSCCaseWhenClausePtr clause) { clauses.push_back(std::move(clause)); }
    int32_t Count() const { return static_cast<int32_t>(clauses.size()); }
    std::vector<SQLVTSCCaseWhenClausePtr>::iterator begin() { return clauses.begin(); }
    std::vector<SQLVTSCCaseWhenClausePtr>::iterator end() { return clauses.end(); }
    std::vector<SQLVTSCCaseWhenClausePtr>::const_iterator begin() const { return clauses.begin(); }
    std::vector<SQLVTSCCaseWhenClausePtr>::const_iterator end() const { return clauses.end(); }
    const SQLVTSCCaseWhenClause& operator[](int32_t n) const { return *clauses.at(static_cast<size_t>(n)); }

    /// Copies of every clause, in order.
    std::unique_ptr<SQLVTSCCaseWhenClauseList> Clone() const;

private:
    std::vector<SQLVTSCCaseWhenClausePtr> clauses;
};

using SQLVTSCCaseWhenClauseListPtr = std::unique_ptr<SQLVTSCCaseWhenClauseList>;

/// What the three forms share: an operand (simple CASE only), the clauses, and an ELSE result (absent for no ELSE
/// and ELSE NULL). The parser has made sure that at least one result is present.
class SQLVTSCCase : public SQLVTSCValueExpr {
public:
    const SQLVTSCValueExpr* GetOperand() const { return operand.get(); }
    const SQLVTSCCaseWhenClauseList& GetClauses() const { return *clauses; }
    const SQLVTSCValueExpr* GetElse() const { return else_result.get(); }

    /// The construct's name in messages: "SIMPLE CASE", "SEARCHED CASE" or "COALESCE".
    virtual const char* GetCaseName() const = 0;

    /// Every present result takes `type` in a numeric context; the CASE answers itself.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    /// Replaces `flags` by what every present result can deliver, counting promotion; 42T27 when nothing is left.
    void AddTypeFlags(SQLVTTypeFlags& flags) override;
    /// Never received: a CASE stands above the nodes that renumber columns.
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// Resolves every part in place, where a combined column is refused; the results and ELSE keep the caller's
    /// flags, the operand, WHEN operands and conditions lose the multi-language and BLOB bits.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                     uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) override;
    /// The ELSE result's depth, else that of the first result whose depth is known, else -1.
    int32_t GetDepth() const override;
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsCase(*this); }
    /// The same construct over the same or equal parts; conditions are never compared, so a searched CASE with a
    /// clause equals nothing but itself.
    bool EqualsCase(const SQLVTSCCase& other) const override;
    void CheckTypes() override;
    /// The parts' checks; 42I48 when WHEN operands differ from the operand in depth, or results from each other.
    void CheckArrayUse() override;

protected:
    SQLVTSCCase(SQLVTSCValueExprPtr operand, SQLVTSCCaseWhenClauseListPtr clauses, SQLVTSCValueExprPtr else_result);

    /// The clauses' lines "WHEN ... THEN ..." and the "ELSE ..." line, each ending with a new line.
    void DumpClauses() const;
    /// `visit` of every part in order: the operand, each clause's WHEN operand or else its condition and then its
    /// result, the ELSE result.
    template <class Visit>
    void ForEachPart(Visit visit);

    SQLVTSCValueExprPtr operand;
    SQLVTSCCaseWhenClauseListPtr clauses;
    SQLVTSCValueExprPtr else_result;
};

class SQLVTSCSimpleCase : public SQLVTSCCase {
public:
    SQLVTSCSimpleCase(SQLVTSCValueExprPtr operand, SQLVTSCCaseWhenClauseListPtr clauses,
                      SQLVTSCValueExprPtr else_result);

    const char* GetCaseName() const override { return "SIMPLE CASE"; }
    SQLVTSCValueExprPtr Clone() const override;
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void Dump() const override;
    /// The common checks, then the type in which the operand and every WHEN operand are compared, to which they
    /// are all cast; 42T27 when there is none.
    void CheckTypes() override;
};

class SQLVTSCSearchedCase : public SQLVTSCCase {
public:
    SQLVTSCSearchedCase(SQLVTSCCaseWhenClauseListPtr clauses, SQLVTSCValueExprPtr else_result);

    const char* GetCaseName() const override { return "SEARCHED CASE"; }
    SQLVTSCValueExprPtr Clone() const override;
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void Dump() const override;
};

class SQLVTSCCoalesce : public SQLVTSCCase {
public:
    explicit SQLVTSCCoalesce(SQLVTSCCaseWhenClauseListPtr clauses);

    const char* GetCaseName() const override { return "COALESCE"; }
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    SQLVTSCValueExprPtr Clone() const override;
    void Dump() const override;
};

}  // namespace tarv
