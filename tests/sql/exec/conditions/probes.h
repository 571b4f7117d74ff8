// Operands whose answers a test sets and whose evaluations it counts.
#pragma once

#include <memory>

#include "sql/base/logger.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/expressions/value_expr.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"

namespace tarv::test {

/// A value expression that yields a value fixed by the test.
class ProbeValue final : public SQLRSSCValueExpr {
public:
    // By default the value may be NULL and costs nothing in the major and 1 in the minor cost.
    explicit ProbeValue(SQLValueStore value, int32_t nullability = kMaybeNull, double major = 0, double minor = 1)
        : value(std::move(value)), nullability(nullability), major(major), minor(minor) {}

    void GetCost(double& m, double& n) const override {
        m = major;
        n = minor;
    }
    void Accept(SQLVisitor&) override {}
    // Adds nothing to the list, so the probe never shows up as a reference to a column.
    void GetColumnRefs(int32_t, int32_t, pSQLRSSCColumnRefList&) override {}
    ColumnDescriptor GetColumnDescriptor() const override { return {"", value.GetType(), kColumnNullable}; }
    int32_t GetNullifiedBehaviour(int32_t, const SQLColumnRanges&) const override { return nullability; }
    void SimplifySubqueries() override {}
    // Hands out the address of the member. A test can therefore assign `value` between two
    // evaluations, and the prepared condition reads the new one.
    SQLValueStore* GetValueStore(SQLPrepareContext&) override { return &value; }
    void Evaluate() override { ++evaluations; }
    void Reset() override { ++resets; }
    // Equality is identity: a clone is not equal to its original.
    bool Equals(const SQLRSSCValueExpr& other) const override { return &other == this; }
    SQLValueExprPtr CRefs2ParameterRefs(int32_t, const SQLColumnIdList&, const pSQLParameterList&) override {
        return nullptr;
    }
    void Print() const override {}
    // The copy starts with counters at zero and shares none with the original.
    SQLValueExprPtr Clone(SQLCloneContext) const override {
        return std::make_unique<ProbeValue>(value, nullability, major, minor);
    }

    SQLValueStore value;
    int32_t nullability;
    double major;
    double minor;
    int evaluations = 0;
    int resets = 0;
};

/// A condition with a fixed answer, cost and truth-value set.
class ProbeCondition final : public SQLRSSCSearchCond {
public:
    explicit ProbeCondition(SQLTruthValue answer, double major = 1, double minor = 1, SQLTruthSet set = kTruthSetAll)
        : answer(answer), major(major), minor(minor), set(set) {}

    // Copies what the constructor takes. equi_join is not among it and falls back to 0 in the
    // copy.
    SQLSearchCondPtr Clone(SQLCloneContext) const override {
        return std::make_unique<ProbeCondition>(answer, major, minor, set);
    }
    void GetValueStore(SQLPrepareContext&) override {}
    SQLTruthValue Evaluate() override {
        ++evaluations;
        return answer;
    }
    void Reset() override { ++resets; }
    void GetCost(double& m, double& n) override {
        m = major;
        n = minor;
    }
    void Accept(SQLVisitor&) override {}
    void GetColumnRefs(int, int, pSQLRSSCColumnRefList&) override {}
    // Independent of `answer`, so a test can pair any set with any answer.
    SQLTruthSet GetNullifiedBehaviour(int, const SQLColumnRanges&) override { return set; }
    // Gives the same object back, so pointers that a test holds to the probe stay valid.
    SQLSearchCondPtr SimplifySubqueries(SQLSearchCondPtr self) override { return self; }
    void CRefs2ParameterRefs(int, const SQLColumnIdList&, const pSQLParameterList&) override {}
    void Print() const override {
        SQLLogger& log = SQLLogger::Instance();
        // Any trace flag is enough to make the probe print.
        if (log.GetFlags() != 0) log << "Probe" << sql_endl;
    }
    int IsEquiJoin(int) const override { return equi_join; }

    SQLTruthValue answer;
    double major;
    double minor;
    SQLTruthSet set;
    // Set by a test after construction, and returned by IsEquiJoin whatever its argument.
    int equi_join = 0;
    int evaluations = 0;
    int resets = 0;
};

}  // namespace tarv::test
