#pragma once

// CASE and COALESCE. The parts are walked in one order: the case operand, then for each clause its when value or
// its condition and then its result, then the ELSE expression. A missing result or ELSE stands for NULL.

#include <string_view>
#include <vector>

#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/expressions/value_expr.h"
#include "sql/wire/value_store.h"

namespace tarv {

class SQLRSSCCase : public SQLRSSCValueExpr {
public:
    /// A simple CASE's clause has a when value, a searched CASE's a condition, a COALESCE argument only a result.
    struct WhenClause {
        SQLValueExprPtr when;
        std::unique_ptr<SQLRSSCSearchCond> condition;
        SQLValueExprPtr result;
        SQLValueStore* when_value = nullptr;
        SQLValueStore* result_value = nullptr;
    };
    using WhenClauses = std::vector<WhenClause>;

    /// Deletes the operand, each clause's when value, condition and result, then the ELSE expression.
    ~SQLRSSCCase() override;

    const SQLRSSCValueExpr* GetOperand() const { return operand_.get(); }
    const WhenClauses& GetClauses() const { return clauses_; }
    const SQLRSSCValueExpr* GetElse() const { return else_.get(); }

    void GetCost(double& major, double& minor) const override;
    /// The parts only when the visitor wants the operands of case expressions.
    void Accept(SQLVisitor& visitor) override;
    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    ColumnDescriptor GetColumnDescriptor() const override;
    int32_t GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const override;
    void SimplifySubqueries() override;
    SQLValueStore* GetValueStore(SQLPrepareContext& context) override;
    void Reset() override;
    /// Only the very same object.
    bool Equals(const SQLRSSCValueExpr& other) const override { return &other == this; }
    SQLValueExprPtr CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                        const pSQLParameterList& parameters) override;

protected:
    SQLRSSCCase(SQLValueExprPtr operand, WhenClauses clauses, SQLValueExprPtr otherwise);

    /// The result, converted to the described type, is the chosen part's value.
    void CopyChosen(SQLRSSCValueExpr& part, const SQLValueStore& value);
    /// Every value of the result is NULL.
    void SetResultNull();
    /// The ELSE value, or NULL without an ELSE.
    void ChooseElse();
    /// The chosen clause's result, or NULL without one.
    void ChooseClause(WhenClause& clause);
    /// The trace of a simple or searched CASE, headed by `word`.
    void PrintCase(std::string_view word) const;
    WhenClauses CloneClauses(SQLCloneContext context) const;

    SQLValueExprPtr operand_;
    WhenClauses clauses_;
    SQLValueExprPtr else_;
    SQLValueStore result_;
    SQLValueStore* operand_value_ = nullptr;
    SQLValueStore* else_value_ = nullptr;

private:
    /// The descriptor that the results and the ELSE expression agree on; the type stays 0 while they hold more
    /// than one type.
    struct Described {
        int32_t type = 0;
        int32_t depth = 1;
        int32_t length = 0;
        bool multibyte = false;
        int32_t length_kind = 1;
        int32_t nullable = 1;
    };
    void ComputeColumnDescriptor() const;

    mutable Described described_;
};

class SQLRSSCSimpleCase final : public SQLRSSCCase {
public:
    /// `otherwise` may be null: ELSE NULL.
    SQLRSSCSimpleCase(SQLValueExprPtr operand, WhenClauses clauses, SQLValueExprPtr otherwise);

    /// A NULL operand matches no clause; a clause matches when its value equals the operand (TRUE, not UNKNOWN).
    void Evaluate() override;
    void Print() const override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;
};

class SQLRSSCSearchedCase final : public SQLRSSCCase {
public:
    SQLRSSCSearchedCase(WhenClauses clauses, SQLValueExprPtr otherwise);

    /// The first clause whose condition is TRUE; UNKNOWN counts as FALSE.
    void Evaluate() override;
    void Print() const override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;
};

class SQLRSSCCoalesce final : public SQLRSSCCase {
public:
    explicit SQLRSSCCoalesce(std::vector<SQLValueExprPtr> arguments);

    /// Never NULL when an argument is never NULL, certainly NULL when all are, else maybe.
    int32_t GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const override;
    /// The first argument that is not NULL; the later ones are not evaluated.
    void Evaluate() override;
    void Print() const override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    explicit SQLRSSCCoalesce(WhenClauses clauses);
};

}  // namespace tarv
