/*
 * Builds what an outer query needs to refer to the output of an inner one: a map from position to
 * expression, names made from positions, and references through the derived table's alias.
 * SQLNatScopeLevel keeps such a map on a scope stack while a translation runs.
 */
#include "sql/native/builder_support.h"

#include <cstdio>

#include "sql/native/column_refs.h"

namespace tarv {

SQLNatColumnMap sql_nat_column_map(const SQLRSNatSelectList& items, bool grouped) {
    SQLNatColumnMap map;
    map.reserve(items.size());
    for (const auto& item : items) {
        const SQLRSNatValueExprPtr& expression = item->GetExpression();
        // With `grouped`, a sum is wrapped but a plain column stays bare, since a column can still
        // be read from inside a subquery.
        const bool column = expression->IsColumnRef() || expression->IsArrayColRef() || expression->IsMLFColRef() ||
                            expression->IsMLOneLang();
        map.push_back(grouped && !column ? std::make_shared<SQLRSNatGroupedResult>(expression) : expression);
    }
    return map;
}

SQLNatName sql_nat_derived_column_name(size_t position) {
    // Room for the largest 64-bit position: "c", 20 digits and the terminator take 22 bytes.
    char name[24];
    std::snprintf(name, sizeof name, "c%03zu", position);
    return sql_nat_name(name);
}

std::vector<SQLNatName> sql_nat_derived_column_names(size_t count) {
    std::vector<SQLNatName> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) names.push_back(sql_nat_derived_column_name(i));
    return names;
}

SQLRSNatValueExprAliasPtr sql_nat_derived_column_ref(const SQLRSNatAlias& alias, const SQLNatName& name,
                                                     const ColumnDescriptor& descriptor,
                                                     const SQLRSNatValueExpr& expression) {
    SQLRSNatValueExprPtr reference;
    // The count is tested first, so an array or multi-language reference of a single column
    // becomes a plain column reference; the later branches see only other counts.
    if (expression.NumColumns() == 1) {
        reference = std::make_shared<SQLRSNatColRef>(&alias, name, descriptor);
    } else if (expression.IsArrayColRef()) {
        reference = std::make_shared<SQLRSNatArrayColRef>(&alias, name, descriptor);
    } else if (expression.IsMLFColRef()) {
        const auto& column = static_cast<const SQLRSNatMLFColRef&>(expression);
        reference = std::make_shared<SQLRSNatMLFColRef>(&alias, column.GetLanguageMask(), column.GetDBSBaseColumn(),
                                                        descriptor, name);
    } else {
        reference =
            std::make_shared<SQLRSNatSplitOrCompressedColRef>(&alias, expression.GetDBSBaseColumn(), descriptor);
    }
    return std::make_shared<SQLRSNatValueExprAlias>(nullptr, std::move(reference));
}

// `own_` is declared before `scopes_` and so exists when the reference binds to it. If Push
// throws, the destructor does not run, and no level is popped that was never pushed.
SQLNatScopeLevel::SQLNatScopeLevel(SQLRSNatScopeStack* scopes, const SQLNatColumnMap& map)
    : own_(scopes ? std::nullopt : std::optional<SQLRSNatScopeStack>(std::in_place)),
      scopes_(scopes ? *scopes : *own_) {
    scopes_.Push(&map);
}

}  // namespace tarv
