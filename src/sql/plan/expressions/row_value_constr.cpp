/*
 * Stores, copies and resolves the element lists of row values. Name resolution is the one step
 * here that can change a row's form: the free sql_resolve_names passes the owning pointer to the
 * row's ResolveNames and stores back what it answers, either the same row or, for a single value
 * that proves to be a combined column, a new row of that column's columns. The remaining methods
 * work on the same owned list, at its cursor or from first to last.
 */
#include "sql/plan/expressions/row_value_constr.h"

#include <string>

#include "sql/exec/expressions/value_expr.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/dump.h"

namespace tarv {

void SQLVTSCRowValueConstr::AddElement(SQLVTSCValueExprPtr expression) {
    elements.Append(std::move(expression));
}

SQLVTSCRowValueConstrPtr SQLVTSCRowValueConstr::ResolveNames(SQLVTSCRowValueConstrPtr self, SQLVTScopeStack& scopes,
                                                             SQLVTreeData& data, uint32_t flags,
                                                             const SQLWhereUsedHook* hook) {
    for (SQLVTSCValueExprPtr& element : elements) {
        sql_resolve_names(element, scopes, data, flags, hook, 0);
        // Tested after resolving, because the element is known to be a combined column only once
        // its name has been looked up.
        sql_refuse_combined_column(*element, "42I11", "' used in combined");
    }
    return self;
}

// The cursor must be on an element: Current() is used here without the HasCurrent test that
// CurrentElement makes.
SQLVTSCValueExprPtr SQLVTSCRowValueConstr::SetCurrentElement(SQLVTSCValueExprPtr expression) {
    SQLVTSCValueExprPtr previous = std::move(elements.Current());
    elements.Current() = std::move(expression);
    return previous;
}

void SQLVTSCRowValueConstr::Truncate(int32_t n) {
    if (n < 0 || n >= Count()) return;
    // The elements to keep move into a fresh list, which needs the line number copied by hand.
    // With 3 elements and n = 1, position 0 moves over and positions 1 and 2 go with the old list;
    // n = 3 has already returned.
    SQLVTSCValueExprList kept;
    kept.lineNumber = elements.lineNumber;
    int32_t position = 0;
    for (SQLVTSCValueExprPtr& element : elements)
        if (position++ < n) kept.Append(std::move(element));
    elements = std::move(kept);
}

void SQLVTSCRowValueConstr::MapElementColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) {
    for (SQLVTSCValueExprPtr& element : elements) element->MapColumnIds(level, ranges);
}

pSQLRSSCValueExprList SQLVTSCRowValueConstr::CreateRSList(const SQLVTCreateRSContext& context) const {
    return sql_create_rs(elements, context);
}

void SQLVTSCRowValueConstr::CloneElementsInto(SQLVTSCRowValueConstr& copy) const {
    for (const SQLVTSCValueExprPtr& element : elements) copy.AddElement(element->Clone());
}

void sql_dump_value_list(const SQLVTSCRowValueConstr& row) {
    sql_dump_value_list(row.GetElements());
}

SQLVTSCRowValueConstrPtr SQLVTSCGenericRowValueConstr::Clone() const {
    auto copy = std::make_unique<SQLVTSCGenericRowValueConstr>();
    CloneElementsInto(*copy);
    return copy;
}

SQLVTSCImplicitRowValueConstr::SQLVTSCImplicitRowValueConstr(SQLVTSCValueExprPtr value) {
    elements.Append(std::move(value));
}

SQLVTSCRowValueConstrPtr SQLVTSCImplicitRowValueConstr::Clone() const {
    return std::make_unique<SQLVTSCImplicitRowValueConstr>(sql_clone(*elements.begin()));
}

SQLVTSCRowValueConstrPtr SQLVTSCImplicitRowValueConstr::ResolveNames(SQLVTSCRowValueConstrPtr self,
                                                                     SQLVTScopeStack& scopes, SQLVTreeData& data,
                                                                     uint32_t flags, const SQLWhereUsedHook* hook) {
    SQLVTSCValueExprPtr& value = *elements.begin();
    sql_resolve_names(value, scopes, data, flags, hook, 0);
    if (!value->IsPseudoColumnRef()) return self;
    auto& combined = static_cast<SQLVTSCPseudoColumnRef&>(*value);
    // The columns move out of the combined column into the new row before `self` goes out of
    // scope, which destroys this row and the value in it.
    return std::make_unique<SQLVTSCPseudoColRowValueConstr>(combined.GetName(), combined.ReleaseElements());
}

SQLVTSCRowValueConstrPtr SQLVTSCPseudoColRowValueConstr::Clone() const {
    auto copy = std::make_unique<SQLVTSCPseudoColRowValueConstr>(name);
    CloneElementsInto(*copy);
    return copy;
}

void sql_resolve_names(SQLVTSCRowValueConstrPtr& row, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                       const SQLWhereUsedHook* hook) {
    // The raw pointer is taken first because the call moves the row out of `row` while its method
    // is running. If that method throws, `row` stays empty.
    SQLVTSCRowValueConstr* self = row.get();
    row = self->ResolveNames(std::move(row), scopes, data, flags, hook);
}

}  // namespace tarv
