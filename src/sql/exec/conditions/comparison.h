// The conditions that compare typed values: a row-value comparison under one of six operators, a row-value
// range test and the membership of a value in a list. They compare through SQLValueStore::Compare, so strings
// compare with the store's collation and a NULL operand gives UNKNOWN.
#pragma once

#include <vector>

#include "sql/exec/conditions/search_condition.h"

namespace tarv {

/// "EQUAL" ... "GREATER_THAN_OR_EQUAL"; an operator outside 0..5 stops the engine.
const char* sql_comp_oper_name(int oper);

/// (a, b, ...) op (c, d, ...): both lists are equally long; one element each for a scalar comparison.
class SQLRSSCComparison final : public SQLRSSCSearchCond {
public:
    SQLRSSCComparison(pSQLRSSCValueExprList left, int oper, pSQLRSSCValueExprList right);

    int Operator() const { return oper_; }
    const pSQLRSSCValueExprList& Left() const { return left_; }
    const pSQLRSSCValueExprList& Right() const { return right_; }

    SQLSearchCondPtr Clone(SQLCloneContext context) const override;
    void GetValueStore(SQLPrepareContext& context) override;
    SQLTruthValue Evaluate() override;
    void Reset() override;
    void GetCost(double& major, double& minor) override;
    void Accept(SQLVisitor& visitor) override;
    void GetColumnRefs(int level, int mode, pSQLRSSCColumnRefList& list) override;
    SQLTruthSet GetNullifiedBehaviour(int level, const SQLColumnRanges& ranges) override;
    SQLSearchCondPtr SimplifySubqueries(SQLSearchCondPtr self) override;
    void CRefs2ParameterRefs(int level, const SQLColumnIdList& columns, const pSQLParameterList& parameters) override;
    void Print() const override;
    int IsEquiJoin(int n) const override;

private:
    SQLTruthValue EvaluateEquality();
    SQLTruthValue EvaluateOrdering();

    pSQLRSSCValueExprList left_;
    pSQLRSSCValueExprList right_;
    std::vector<SQLValueStore*> left_stores_;
    std::vector<SQLValueStore*> right_stores_;
    int oper_;
};

/// (x, ...) BETWEEN (lo, ...) AND (hi, ...): three equally long row values.
class SQLRSSCBetween final : public SQLRSSCSearchCond {
public:
    SQLRSSCBetween(pSQLRSSCValueExprList operands, pSQLRSSCValueExprList lower, pSQLRSSCValueExprList upper);

    const pSQLRSSCValueExprList& Operands() const { return operands_; }
    const pSQLRSSCValueExprList& Lower() const { return lower_; }
    const pSQLRSSCValueExprList& Upper() const { return upper_; }

    SQLSearchCondPtr Clone(SQLCloneContext context) const override;
    void GetValueStore(SQLPrepareContext& context) override;
    SQLTruthValue Evaluate() override;
    void Reset() override;
    void GetCost(double& major, double& minor) override;
    void Accept(SQLVisitor& visitor) override;
    void GetColumnRefs(int level, int mode, pSQLRSSCColumnRefList& list) override;
    SQLTruthSet GetNullifiedBehaviour(int level, const SQLColumnRanges& ranges) override;
    SQLSearchCondPtr SimplifySubqueries(SQLSearchCondPtr self) override;
    void CRefs2ParameterRefs(int level, const SQLColumnIdList& columns, const pSQLParameterList& parameters) override;
    void Print() const override;

private:
    // The bound's side of the range: `oper` is GREATER_THAN_OR_EQUAL for the lower, LESS_THAN_OR_EQUAL for the
    // upper bound.
    SQLTruthValue EvaluateBound(pSQLRSSCValueExprList& bounds, const std::vector<SQLValueStore*>& bound_stores,
                                int oper);

    pSQLRSSCValueExprList operands_;
    pSQLRSSCValueExprList lower_;
    pSQLRSSCValueExprList upper_;
    std::vector<SQLValueStore*> operand_stores_;
    std::vector<SQLValueStore*> lower_stores_;
    std::vector<SQLValueStore*> upper_stores_;
};

/// x IN (e1, e2, ...); the set may be empty.
class SQLRSSCInSet final : public SQLRSSCSearchCond {
public:
    SQLRSSCInSet(SQLValueExprPtr tested, pSQLRSSCValueExprList set);

    const SQLRSSCValueExpr& Tested() const { return *tested_; }
    const pSQLRSSCValueExprList& Set() const { return set_; }

    SQLSearchCondPtr Clone(SQLCloneContext context) const override;
    void GetValueStore(SQLPrepareContext& context) override;
    SQLTruthValue Evaluate() override;
    void Reset() override;
    void GetCost(double& major, double& minor) override;
    void Accept(SQLVisitor& visitor) override;
    void GetColumnRefs(int level, int mode, pSQLRSSCColumnRefList& list) override;
    SQLTruthSet GetNullifiedBehaviour(int level, const SQLColumnRanges& ranges) override;
    SQLSearchCondPtr SimplifySubqueries(SQLSearchCondPtr self) override;
    void CRefs2ParameterRefs(int level, const SQLColumnIdList& columns, const pSQLParameterList& parameters) override;
    void Print() const override;

private:
    SQLValueExprPtr tested_;
    pSQLRSSCValueExprList set_;
    SQLValueStore* tested_store_ = nullptr;
    std::vector<SQLValueStore*> set_stores_;
};

}  // namespace tarv
