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

    SQL_RS_SEARCH_COND_OVERRIDES;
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

    SQL_RS_SEARCH_COND_OVERRIDES;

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

    SQL_RS_SEARCH_COND_OVERRIDES;

private:
    SQLValueExprPtr tested_;
    pSQLRSSCValueExprList set_;
    SQLValueStore* tested_store_ = nullptr;
    std::vector<SQLValueStore*> set_stores_;
};

}  // namespace tarv
