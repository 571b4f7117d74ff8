// What the builders of the subquery object share: the column map of a select list, the derived column names and the
// references into a derived table, and one level of a scope stack held for the length of a translation.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "sql/native/scope_stack.h"
#include "sql/native/tables.h"
#include "sql/native/value_expr.h"

namespace tarv {

/// Entry i is the expression that item i wraps; of a grouped query, one that is not a column comes as a
/// SQLRSNatGroupedResult.
SQLNatColumnMap sql_nat_column_map(const SQLRSNatSelectList& items, bool grouped = false);

/// "c000", "c001", ..., "c999", "c1000": the name of the output column at `position` of a wrapped query.
SQLNatName sql_nat_derived_column_name(size_t position);
std::vector<SQLNatName> sql_nat_derived_column_names(size_t count);

/// The item that stands for `expression`, an output column of a query read as the derived table of `alias` under
/// `name`; a split or compressed column keeps its dictionary entries and takes no name.
SQLRSNatValueExprAliasPtr sql_nat_derived_column_ref(const SQLRSNatAlias& alias, const SQLNatName& name,
                                                     const ColumnDescriptor& descriptor,
                                                     const SQLRSNatValueExpr& expression);

/// A computed column of a grouped query, as its column map hands it out. Inside a subquery of the same statement its
/// expression would be read at the subquery's level, where a set function in it counts the subquery's rows or is
/// refused by the database, so it has no native form there.
class SQLRSNatGroupedResult : public SQLRSNatValueExpr {
public:
    explicit SQLRSNatGroupedResult(SQLRSNatValueExprPtr result) : result_(std::move(result)) {}

    int32_t NumColumns() const override { return result_->NumColumns(); }
    bool IsSplitOrCompressed() const override { return result_->IsSplitOrCompressed(); }
    const SQLNatDBSColumn* GetDBSBaseColumn() const override { return result_->GetDBSBaseColumn(); }
    bool IsParameterRef() const override { return result_->IsParameterRef(); }
    bool ContainsScalarSubquery() const override { return result_->ContainsScalarSubquery(); }
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override { result_->Print(printer, context); }

private:
    SQLRSNatValueExprPtr result_;
};

/// Pushes a column map onto the given scope stack, or onto one of its own when there is none, and pops it again on
/// every way out. A level beyond the stack's last raises SQLExUnsupported and pushes nothing.
class SQLNatScopeLevel {
public:
    SQLNatScopeLevel(SQLRSNatScopeStack* scopes, const SQLNatColumnMap& map);
    ~SQLNatScopeLevel() { scopes_.Pop(); }
    SQLNatScopeLevel(const SQLNatScopeLevel&) = delete;
    SQLNatScopeLevel& operator=(const SQLNatScopeLevel&) = delete;

    SQLRSNatScopeStack& Scopes() { return scopes_; }

private:
    std::optional<SQLRSNatScopeStack> own_;
    SQLRSNatScopeStack& scopes_;
};

}  // namespace tarv
