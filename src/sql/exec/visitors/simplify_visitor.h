// The walk that collects which columns of an operator's input an expression or a condition reads.
#pragma once

#include <cstdint>

#include "sql/exec/visitor.h"

namespace tarv {

class ColumnUsageInfo;

/// Records into `usage` every column of the walked operator's own input that the expression reads: plain
/// references with `languages`, the argument of a multi-language function with the function's language (and its
/// indicator for `MLCheckInLang`). References inside subqueries to the operator's input are recorded as well; each
/// subquery tree met, at any depth, is then simplified on its own and stored back.
///
/// A visitor made while none is alive on the thread opens a walk; the visitors that the operators make while it
/// simplifies a subquery belong to the same walk. The walk is post-order, so a subquery inside another is simplified
/// before the one around it, and the pass over the outer one meets it again: a subquery that its walk has simplified
/// already is left as it is, since a second pass over a simplified tree with no record keeps every column and
/// changes nothing. While the simplification trace is on, every pass is made, and the trace shows each one.
class SQLSimplifyTreeVisitor final : public SQLVisitor {
public:
    /// The visitor writes into `usage`, which it does not own.
    SQLSimplifyTreeVisitor(ColumnUsageInfo& usage, uint64_t languages);
    ~SQLSimplifyTreeVisitor() override;

    /// The walk that the visitor belongs to; no two walks of the process have the same number.
    uint64_t Walk() const { return walk; }

    int32_t WantsMLOperands() override { return 0; }

    void Visit(SQLRSSCColumnRef& node) override;
    void Visit(SQLRSSCMLOneLang& node) override;
    void Visit(SQLRSSCMLLangOf& node) override;
    void Visit(SQLRSSCMLCheckInLang& node) override;
    void Visit(SQLRSSCScalarSubquery& node) override;
    void Visit(SQLRSSCExists& node) override;
    void Visit(SQLRSSCInSubquery& node) override;
    using SQLVisitor::Visit;

private:
    void RecordMLArgument(SQLRSSCFunction& function, int32_t language, int32_t langInd);

    ColumnUsageInfo& usage;
    uint64_t languages;
    bool opensWalk;
    uint64_t walk;
};

}  // namespace tarv
