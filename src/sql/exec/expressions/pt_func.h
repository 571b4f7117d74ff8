#pragma once

// A function of the database that the engine does not know: its name and arguments are handed to the database
// with the part of the tree that the database runs (in a token string or in native SQL). The engine never
// computes its value.

#include <string>
#include <vector>

#include "sql/exec/expressions/value_expr.h"

namespace tarv {

/// The SQLSTATE and native code of a pass-through function that the engine was asked to evaluate.
inline constexpr const char* kPTFuncEvaluatedState = "ab123";
inline constexpr int32_t kPTFuncEvaluatedNative = 333;

/// NAME(argument, ...), owning its arguments in call order; there may be none.
class SQLRSSCPTFunc final : public SQLRSSCValueExpr {
public:
    SQLRSSCPTFunc(std::string name, std::vector<SQLValueExprPtr> arguments);

    const std::string& GetName() const { return name; }
    int32_t NumArguments() const { return static_cast<int32_t>(arguments.size()); }
    const SQLRSSCValueExpr& GetArgument(int32_t n) const { return *arguments.at(static_cast<size_t>(n)); }

    /// Sets neither figure: the function costs what the database makes of it.
    void GetCost(double& major, double& minor) const override;
    void Accept(SQLVisitor& visitor) override;
    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    /// A STRING of length 1234, variable, maybe NULL.
    ColumnDescriptor GetColumnDescriptor() const override;
    int32_t GetNullifiedBehaviour(int32_t, const SQLColumnRanges&) const override { return kMaybeNull; }
    void SimplifySubqueries() override;
    /// No store: operators that hold the function only hand it to the database.
    SQLValueStore* GetValueStore(SQLPrepareContext&) override { return nullptr; }
    /// Raises "ab123" (333) "Cannot evaluate pass-through function 'NAME'".
    void Evaluate() override;
    void Reset() override;
    /// Only the same object.
    bool Equals(const SQLRSSCValueExpr& other) const override { return &other == this; }
    SQLValueExprPtr CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                        const pSQLParameterList& parameters) override;
    /// PTFunc(NAME(a,b)).
    void Print() const override;
    /// The same name with a copy of every argument.
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    std::string name;
    std::vector<SQLValueExprPtr> arguments;
};

}  // namespace tarv
