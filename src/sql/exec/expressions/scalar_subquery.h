// A subquery used as a single value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "sql/exec/expressions/value_expr.h"
#include "sql/exec/visitors/subquery_inputs.h"
#include "sql/wire/value_store.h"

namespace tarv {

class SQLRowSource;

/// Owns a whole row-source tree whose first result column is the value: no row gives NULL (an ARRAY of NULLs for
/// an array column), one row its first column, a second row raises "21000" (`SQLExCardinalityViolation`). A
/// subquery that does not read the row of a query around it runs once per execution of the statement, until
/// `Reset`; a correlated one runs again only for inputs that it has not met since then: its answers are kept by the
/// values that it reads from outside (at most `kMostAnswers` of them), where the engine sees every such value.
class SQLRSSCScalarSubquery final : public SQLRSSCValueExpr {
public:
    explicit SQLRSSCScalarSubquery(std::unique_ptr<SQLRowSource> subquery);
    ~SQLRSSCScalarSubquery() override;

    SQLRowSource& Subquery() const { return *subquery_; }
    /// For the simplification visitor: puts a simplified tree in the subquery's place.
    void SetSubquery(std::unique_ptr<SQLRowSource> subquery);
    /// Runs the simplification pass over the subquery tree on its own (no record: every column stays) and keeps
    /// the tree that takes the root's place.
    void SimplifySubquery();
    /// The simplification walk that last simplified the subquery; 0 for none (also after Clone).
    uint64_t SimplifiedInWalk() const { return simplified_in_walk_; }
    void SetSimplifiedInWalk(uint64_t walk) { simplified_in_walk_ = walk; }

    void GetCost(double& major, double& minor) const override;
    void Accept(SQLVisitor& visitor) override;
    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    /// Nullable whatever the subquery's column is, since an empty result gives NULL.
    ColumnDescriptor GetColumnDescriptor() const override;
    /// Certainly NULL when the subquery yields no row at all on the nullified columns.
    int32_t GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const override;
    void SimplifySubqueries() override;
    SQLValueStore* GetValueStore(SQLPrepareContext& context) override;
    void Evaluate() override;
    void Reset() override;
    bool Equals(const SQLRSSCValueExpr& other) const override;
    bool EqualsScalarSubquery(const SQLRSSCScalarSubquery& other) const override;
    bool IsScalarSubquery() const override { return true; }
    SQLValueExprPtr CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                        const pSQLParameterList& parameters) override;
    void Print() const override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

    /// The answers that a correlated subquery keeps between two Resets.
    static constexpr size_t kMostAnswers = 1024;

private:
    enum State : int32_t { kNotEvaluated = 0, kEvaluated = 1, kTooManyRows = 2 };

    void Run();

    std::unique_ptr<SQLRowSource> subquery_;
    uint64_t simplified_in_walk_ = 0;
    SQLValueStore result_;
    int32_t cacheable_ = 0;
    int32_t state_ = kNotEvaluated;
    bool keyed_ = false;        // a correlated subquery whose inputs are known
    SQLSubqueryInputs inputs_;  // what it reads from outside
    std::string key_;           // the inputs' values at this evaluation
    std::unordered_map<std::string, SQLValueStore> answers_;
};

}  // namespace tarv
