/*
 * Prepares a searched DELETE or UPDATE on one table for execution. sql_map_set_operation opens the
 * table's scope, resolves the condition and narrows the table's companies.
 * sql_set_operation_company settles the one company and checks the user's permission in it, and
 * sql_set_operation_condition joins the statement's condition with that of the roles. The company
 * step must come before the condition step, because it rejects a context without role conditions
 * and the condition step relies on having them.
 */
#include "sql/plan/nodes/set_operation.h"

#include "db/client/client.h"
#include "sql/base/exceptions.h"
#include "sql/client/net_fetch.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/visitor.h"
#include "sql/plan/conditions/compnr_restrictions.h"
#include "sql/plan/parse/scope.h"
#include "sql/plan/parse/table_scope.h"
#include "sql/wire/parameter.h"

namespace tarv {

SQLVTNode* SQLVTSetOperation::BuildRetryFilter(SQLVTreeData&, int32_t, SQLRetrySpecList&) {
    sql_internal_error(__FILE__, __LINE__, "%s::BuildRetryFilter() called", class_name_);
}

std::unique_ptr<SQLRowSource> SQLVTSetOperation::DoCreateRS(const SQLVTCreateRSContext&) const {
    sql_internal_error(__FILE__, __LINE__, "Unexpected method %s::DoCreateRS", class_name_);
}

ColumnDescriptor* SQLVTSetOperation::GetColumnDescriptor(int32_t) {
    sql_internal_error(__FILE__, __LINE__, "%s::GetColumnDescriptor() called", class_name_);
}

int32_t SQLVTSetOperation::GetNumCols() const {
    sql_internal_error(__FILE__, __LINE__, "%s::GetNumCols() called", class_name_);
}

bool SQLVTSetOperation::IsForUpdate() const {
    sql_internal_error(__FILE__, __LINE__, "%s::IsForUpdate() called", class_name_);
}

namespace {

/// Gives the column references of a condition the descriptors of the table's fetch.
class TableDescriptorLookup final : public SQLVisitor {
public:
    // The fetch must be pushed before the visit, since Visit hands this visitor to the reference
    // as the place to look up its descriptor.
    explicit TableDescriptorLookup(SQLRowSource& fetch) { PushRowSource(fetch); }
    void Visit(SQLRSSCColumnRef& reference) override { reference.LookupColumnDescriptor(*this); }
};

}  // namespace

void sql_map_set_operation(SQLVTTable& table, SQLVTSCSearchCondPtr& condition, SQLVTScopeStack& scopes,
                           SQLVTreeData& data, uint32_t flags, const SQLWhereUsedHook* hook) {
    auto level = std::make_unique<SQLVTTableScopeLevel>((flags & kMapAnsi) == 0);
    level->AddTable({.table = &table, .first_column = 0});
    // Pushed before the test for a condition, so the caller finds the table's scope on the stack
    // even when there is none.
    scopes.Push(std::move(level));
    if (condition == nullptr) return;
    CompnrRestrictionMap restrictions;
    sql_resolve_names(condition, scopes, data, flags, restrictions, hook);
    SkipListIterator<int32_t, SQLVTCompnrSetExprRef> entry(restrictions);
    if (!entry.First()) return;
    SQLVTColumnRefInfo info;
    // The entry's key is a column position; it leads to the tables listed for that column, and the
    // entry's value narrows the company set of each.
    scopes.GetColumnInfoByPos(entry.GetKey(), info);
    for (SQLVTTable* restricted : info.compnr_tables) restricted->RestrictCompnrSet(entry.GetValue());
}

SQLVTSetOperationCompany sql_set_operation_company(const SQLVTTable& table, int32_t operation,
                                                   const SQLVTCreateRSContext& context) {
    SQLVTSetOperationCompany company;
    SQLVTCompnrSet set = table.GetCompnrSet();
    // An unrestricted set names no single company, so the company parameter decides and must hold
    // a value by now.
    if (set.Contains(SQLVTCompnrSet::kUnrestrictedBit)) {
        const SQLParameter* parameter = table.GetCompnrParameter();
        if (parameter == nullptr || !parameter->IsValueSet() || parameter->IsNull())
            throw SQLExInvalidExecTree("the company of table '" + table.GetCorrelationName() + "' is not known");
        company.compnr = parameter->GetInteger();
    } else {
        set.ResetCursor();
        // Exactly one member must come out. For {100, 200} the first step gives 100 and the second
        // succeeds too, so 42I89 is raised; an empty set fails on the first step. The number is
        // read before the second step moves the cursor.
        const bool one = set.NextCompnr();
        if (one) company.compnr = set.GetCompnr();
        if (!one || set.NextCompnr())
            table.RaiseSyntaxError("42I89", "Conflict or unsupported combination in compnr restrictions on table '" +
                                                table.GetCorrelationName() + "'");
    }
    const std::string& name = table.GetTableName();
    if (context.role_conditions == nullptr)
        throw SQLExUnsupported("no role conditions are plugged in for the changes of table '" + name + "'");
    company.physical = context.role_conditions->MapCompnr(name, company.compnr);
    // An answer other than 1 is a refusal. The check takes the mapped company as well, so
    // MapCompnr goes first.
    if (context.role_conditions->Allows(operation, name, company.compnr, company.physical) != 1)
        throw SQLException("QP060", 0, "Insufficient privileges or data permissions defined on table '" + name + "'");
    return company;
}

SQLSearchCondPtr sql_set_operation_condition(const SQLVTSCSearchCond* condition, const SQLVTTable& table,
                                             SQLVTreeData* statement_data, int32_t compnr,
                                             const SQLVTCreateRSContext& context) {
    SQLSearchCondPtr evaluable = condition != nullptr ? condition->CreateRS(context) : nullptr;
    SQLVTCreateRSContext own = context;
    own.tree_data = statement_data;
    SQLSearchCondPtr permitted = context.role_conditions->Get(table.GetTableName(), compnr, own);
    if (permitted != nullptr)
        evaluable = evaluable != nullptr ? std::make_unique<SQLRSSCAnd>(std::move(evaluable), std::move(permitted))
                                         : std::move(permitted);
    if (evaluable == nullptr) return nullptr;
    {
        // Built for its column descriptors, not to read rows; it is gone at the end of the block.
        SQLRSNetFetch fetch(table.GetTableName(), compnr, nullptr);
        TableDescriptorLookup lookup(fetch);
        evaluable->Accept(lookup);
    }
    // The raw pointer names the object while its ownership moves into the call.
    SQLRSSCSearchCond* self = evaluable.get();
    return self->SimplifySubqueries(std::move(evaluable));
}

bool sql_references_checked() {
    return c_checks_references();
}

}  // namespace tarv
