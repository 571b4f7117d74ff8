// The evaluable search conditions of WHERE, ON and HAVING: a filter, a join, a grouping's HAVING and CASE hold
// them, bind them to the value stores of their rows, and evaluate them once per row in three-valued logic.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/base/value_types.h"
#include "sql/exec/expressions/value_expr.h"

namespace tarv {

class SQLRSSCSearchCond;

using SQLSearchCondPtr = std::unique_ptr<SQLRSSCSearchCond>;

/// The conditions of a conjunction or a disjunction, in evaluation order; the list owns them.
using pSQLRSSCSearchCondList = std::vector<SQLSearchCondPtr>;

/// A search condition. It owns its operands (sub-conditions, value expressions and subquery trees), never the
/// value stores that it reads. Operations that take a `level` pass it unchanged to their operands, and one more
/// to a subquery's tree (a reference of nesting level L is local when L + level is 0).
class SQLRSSCSearchCond {
public:
    virtual ~SQLRSSCSearchCond() = default;

    /// A deep copy; `context` goes unchanged to every operand. Value-store bindings and cached answers are not copied.
    virtual SQLSearchCondPtr Clone(SQLCloneContext context) const = 0;

    /// Binds the condition to the rows on the scopes of `context`. Precedes the first `Evaluate`; a later call binds
    /// again.
    virtual void GetValueStore(SQLPrepareContext& context) = 0;

    /// kTruthFalse, kTruthTrue or kTruthUnknown for the current row(s). Data errors are exceptions of the
    /// SQLException family, which pass through unchanged.
    virtual SQLTruthValue Evaluate() = 0;

    /// Drops per-execution state (cached subquery answers), operands included.
    virtual void Reset() = 0;

    /// Costs compare major first; conditions add their own costs to the minor one.
    virtual void GetCost(double& major, double& minor) = 0;

    /// Lets the operands accept the visitor, then calls the visitor's operation for this class (post-order).
    virtual void Accept(SQLVisitor& visitor) = 0;

    /// Appends the column references of the operands: mode 0 the outer ones, mode 1 the local ones.
    virtual void GetColumnRefs(int level, int mode, pSQLRSSCColumnRefList& list) = 0;

    /// The set of truth values that the condition can take when the columns of `ranges` (inclusive, of the
    /// local level) are NULL, as on the null-supplying side of an outer join. A caller learns that the condition
    /// rejects every such row when kTruthTrue is not in the set.
    virtual SQLTruthSet GetNullifiedBehaviour(int level, const SQLColumnRanges& ranges) = 0;

    /// Simplifies the trees of the subqueries inside; answers the condition that takes this one's place.
    /// `self` is this condition; the caller stores the answer in its place.
    virtual SQLSearchCondPtr SimplifySubqueries(SQLSearchCondPtr self) = 0;

    /// Replaces the local column references (nesting level + level = 0) to `columns[i]` by references to
    /// `parameters[i]`, operand by operand.
    virtual void CRefs2ParameterRefs(int level, const SQLColumnIdList& columns,
                                     const pSQLParameterList& parameters) = 0;

    /// Writes the condition to the SQL trace; nothing while the logger has no trace flag set.
    virtual void Print() const = 0;

    /// 1 when the condition is a pure equi-join between the first `n` columns of a row and the columns after
    /// them: a conjunction of equality comparisons of local column references. The base answers 0.
    virtual int IsEquiJoin(int) const { return 0; }

    /// Hands `condition` over to `list`: it is appended, or, for a conjunction, its operands are moved there and
    /// the conjunction ends.
    static void AddToConjunctList(SQLSearchCondPtr condition, pSQLRSSCSearchCondList& list);

protected:
    /// The conjunction's half of `AddToConjunctList`: moves the operands into `list` and answers true.
    virtual bool MoveConjunctsTo(pSQLRSSCSearchCondList&) { return false; }
};

/// Declares, in a condition derived from `SQLRSSCSearchCond`, the operations that every condition answers.
#define SQL_RS_SEARCH_COND_OVERRIDES                                                                                   \
    SQLSearchCondPtr Clone(SQLCloneContext context) const override;                                                    \
    void GetValueStore(SQLPrepareContext& context) override;                                                           \
    SQLTruthValue Evaluate() override;                                                                                 \
    void Reset() override;                                                                                             \
    void GetCost(double& major, double& minor) override;                                                               \
    void Accept(SQLVisitor& visitor) override;                                                                         \
    void GetColumnRefs(int level, int mode, pSQLRSSCColumnRefList& list) override;                                     \
    SQLTruthSet GetNullifiedBehaviour(int level, const SQLColumnRanges& ranges) override;                              \
    SQLSearchCondPtr SimplifySubqueries(SQLSearchCondPtr self) override;                                               \
    void CRefs2ParameterRefs(int level, const SQLColumnIdList& columns, const pSQLParameterList& parameters) override; \
    void Print() const override

/// Kleene AND over at least two operands; nested conjunctions flatten when built from two conditions.
class SQLRSSCAnd final : public SQLRSSCSearchCond {
public:
    SQLRSSCAnd(SQLSearchCondPtr left, SQLSearchCondPtr right);
    explicit SQLRSSCAnd(pSQLRSSCSearchCondList operands);

    const pSQLRSSCSearchCondList& Operands() const { return operands_; }

    SQL_RS_SEARCH_COND_OVERRIDES;
    int IsEquiJoin(int n) const override;

protected:
    bool MoveConjunctsTo(pSQLRSSCSearchCondList& list) override;

private:
    pSQLRSSCSearchCondList operands_;
};

/// Kleene OR; nested disjunctions are kept as they are.
class SQLRSSCOr final : public SQLRSSCSearchCond {
public:
    SQLRSSCOr(SQLSearchCondPtr left, SQLSearchCondPtr right);
    explicit SQLRSSCOr(pSQLRSSCSearchCondList operands);

    const pSQLRSSCSearchCondList& Operands() const { return operands_; }

    SQL_RS_SEARCH_COND_OVERRIDES;

private:
    pSQLRSSCSearchCondList operands_;
};

/// NOT: FALSE and TRUE swap, UNKNOWN stays.
class SQLRSSCNot final : public SQLRSSCSearchCond {
public:
    explicit SQLRSSCNot(SQLSearchCondPtr operand);

    const SQLRSSCSearchCond& Operand() const { return *operand_; }

    SQL_RS_SEARCH_COND_OVERRIDES;

private:
    SQLSearchCondPtr operand_;
};

}  // namespace tarv
