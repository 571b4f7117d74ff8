// The walk that collects which columns of an operator's input an expression or a condition reads.
#pragma once

#include <cstdint>

#include "sql/exec/visitor.h"

namespace tarv {

class ColumnUsageInfo;

/// Records into `usage` every column of the walked operator's own input that the expression reads: plain
/// references with `languages`, the argument of a multi-language function with the function's language (and its
/// indicator for `MLCheckInLang`). References inside subqueries to the operator's input are recorded as well; each
/// subquery tree met is then simplified on its own and stored back.
class SQLSimplifyTreeVisitor final : public SQLVisitor {
public:
    /// The visitor writes into `usage`, which it does not own.
    SQLSimplifyTreeVisitor(ColumnUsageInfo& usage, uint64_t languages) : usage(usage), languages(languages) {}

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
};

}  // namespace tarv
