/*
 * Applies one operation to an operand list from first to last, so that a condition holding a list
 * handles it as it handles its single operands.
 */
#include "sql/exec/conditions/expression_lists.h"

namespace tarv {

pSQLRSSCValueExprList clone_expressions(const pSQLRSSCValueExprList& list, SQLCloneContext context) {
    pSQLRSSCValueExprList copies;
    copies.reserve(list.size());
    for (const auto& expression : list) copies.push_back(expression->Clone(context));
    return copies;
}

void bind_expressions(pSQLRSSCValueExprList& list, SQLPrepareContext& context, std::vector<SQLValueStore*>& stores) {
    // The resize keeps `stores` parallel to `list`, even when binding is repeated:
    // `SQLRSSCInSet::Evaluate` reads both with the same index. The pointers are borrowed, not
    // owned.
    stores.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) stores[i] = list[i]->GetValueStore(context);
}

void reset_expressions(pSQLRSSCValueExprList& list) {
    for (auto& expression : list) expression->Reset();
}

void accept_expressions(pSQLRSSCValueExprList& list, SQLVisitor& visitor) {
    for (auto& expression : list) expression->Accept(visitor);
}

void collect_column_refs(pSQLRSSCValueExprList& list, int level, int mode, pSQLRSSCColumnRefList& refs) {
    for (auto& expression : list) expression->GetColumnRefs(level, mode, refs);
}

void simplify_expressions(pSQLRSSCValueExprList& list) {
    for (auto& expression : list) expression->SimplifySubqueries();
}

void replace_column_refs(pSQLRSSCValueExprList& list, int level, const SQLColumnIdList& columns,
                         const pSQLParameterList& parameters) {
    // Each element is a single expression, so this picks the overload for one expression and does
    // not recurse.
    for (auto& expression : list) replace_column_refs(expression, level, columns, parameters);
}

}  // namespace tarv
