#pragma once

// The built-in scalar functions. A function owns its arguments through counted references and reads their values
// through the stores that GetValueStore collected; every operation walks the arguments in order.

#include <string_view>
#include <vector>

#include "sql/exec/expressions/value_expr.h"
#include "sql/wire/value_store.h"

namespace tarv {

/// The function ids, which are the SQL agent's token codes of the functions.
enum SQLFunctionId : int32_t {
    kFunctionConvertTZ = 570,
    kFunctionCast = 571,
    kFunctionExtract = 572,
    kFunctionUpper = 573,
    kFunctionLower = 574,
    kFunctionMLOneLang = 575,
    kFunctionMLLangOf = 576,
    kFunctionMLCheckInLang = 577,
};

class SQLRSSCFunction : public SQLRSSCValueExpr {
public:
    /// Releases the arguments from the last to the first.
    ~SQLRSSCFunction() override;

    virtual int32_t GetFunctionId() const = 0;
    virtual std::string_view GetFunctionName() const = 0;

    /// Takes the expression over and appends it; a null expression gives a null argument.
    void AddArgument(SQLValueExprPtr argument);
    /// A new reference to argument n, counted from 0.
    SQLValueExprRef GetArgument(int32_t n) const { return arguments_.at(n); }
    int32_t NumArguments() const { return static_cast<int32_t>(arguments_.size()); }
    /// The store that argument n answered at the last GetValueStore.
    SQLValueStore* GetArgumentStore(int32_t n) const { return argument_values_.at(n); }

    /// The arguments' figures added, and 10 to the minor cost.
    void GetCost(double& major, double& minor) const override;
    /// The arguments, then the visitor's visit of generic functions.
    void Accept(SQLVisitor& visitor) override;
    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    /// Certainly NULL when any argument is, else maybe when any argument may be, else never.
    int32_t GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const override;
    void SimplifySubqueries() override;
    SQLValueStore* GetValueStore(SQLPrepareContext& context) override;
    void Reset() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsFunction(*this); }
    /// The same name, the same number of arguments, and equal arguments in order.
    bool EqualsFunction(const SQLRSSCFunction& other) const override;
    SQLValueExprPtr CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                        const pSQLParameterList& parameters) override;
    /// NAME(a,b,c).
    void Print() const override;

protected:
    SQLRSSCFunction() = default;

    /// Appends a copy of every argument to `copy`.
    void CloneArguments(SQLRSSCFunction& copy, SQLCloneContext context) const;
    void AcceptArguments(SQLVisitor& visitor);
    /// Evaluates argument n and tells whether its value is NULL.
    bool EvaluateArgumentIsNull(int32_t n);

    SQLValueStore result_;
    std::vector<SQLValueExprRef> arguments_;
    std::vector<SQLValueStore*> argument_values_;
};

/// CONVERT_TZ(timestamp, source zone, target zone): the wall-clock time of the source zone as the target zone's
/// wall-clock time. An empty zone name stands for the runtime's default zone.
class SQLRSSCConvertTZ final : public SQLRSSCFunction {
public:
    int32_t GetFunctionId() const override { return kFunctionConvertTZ; }
    std::string_view GetFunctionName() const override { return "CONVERT_TZ"; }

    ColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;
};

}  // namespace tarv
