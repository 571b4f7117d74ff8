/*
 * Turns the parsed pieces of a SELECT, DELETE or UPDATE into a tree of plan nodes, built from the
 * FROM clause upwards, each new node taking ownership of the one below. A query specification
 * first takes the REFERS TO conditions out of WHERE and, in implicit-FROM mode, fills in missing
 * tables; the filter, the grouping, the HAVING filter and the projection follow. The order
 * matters: tables are added while the join is still held directly, and grouping is decided before
 * the select list and HAVING are moved away. Flags, subquery level and tree data come from the
 * shared parse state.
 */
#include "sql/plan/parse/query_assembly.h"

#include "sql/base/exceptions.h"
#include "sql/client/schema.h"
#include "sql/plan/conditions/comparison.h"
#include "sql/plan/conditions/connectives.h"
#include "sql/plan/conditions/refers.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/row_value_constr.h"
#include "sql/plan/expressions/set_func_spec.h"
#include "sql/plan/expressions/substr.h"
#include "sql/plan/nodes/clear_unref.h"
#include "sql/plan/nodes/delete.h"
#include "sql/plan/nodes/filter.h"
#include "sql/plan/nodes/prepare.h"
#include "sql/plan/nodes/project.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/nodes/update.h"
#include "sql/plan/parse/parse_state.h"
#include "sql/plan/parse/table_reference.h"
#include "sql/plan/parse/tree_data.h"

namespace tarv {

namespace {

/// COUNT(*) > 0.
SQLVTSCSearchCondPtr some_rows() {
    // The comparison works on row values, so the count and the constant are each wrapped as a row
    // of one element. A set function built without arguments is the COUNT(*).
    auto count = std::make_unique<SQLVTSCGenericRowValueConstr>();
    count->AddElement(std::make_unique<SQLVTSCSetFuncSpec>());
    auto zero = std::make_unique<SQLVTSCGenericRowValueConstr>();
    zero->AddElement(std::make_unique<SQLVTSCIntegerConst>(0));
    return std::make_unique<SQLVTSCComparison>(std::move(count), SQLVTSCComparison::kGreater, std::move(zero));
}

// A null `left` means there is no condition yet, and `right` is returned alone instead of under an
// AND with a missing operand.
SQLVTSCSearchCondPtr and_of(SQLVTSCSearchCondPtr left, SQLVTSCSearchCondPtr right) {
    if (left == nullptr) return right;
    return std::make_unique<SQLVTSCAnd>(std::move(left), std::move(right));
}

/// The qualifier by which a select item names its table, or none.
const std::string* item_qualifier(SQLVTSelectItem& item) {
    // The result points into the item and lives no longer than it. It can also point to an empty
    // string, for a name without qualifier, so callers test for both null and empty.
    switch (item.GetKind()) {
        case SQLVTSelectItem::kAllColumns: return nullptr;
        case SQLVTSelectItem::kTableColumns:
        case SQLVTSelectItem::kColumn: return &item.GetIdentifier()->qualifier;
        case SQLVTSelectItem::kExpression: break;
        default:
            sql_internal_error(__FILE__, __LINE__, "Unexpected select item type: %d",
                               static_cast<int32_t>(item.GetKind()));
    }
    // Looks just one step into an expression: SUM(t.x) gives "t", while a column buried deeper in
    // the argument gives nothing.
    SQLVTSCValueExpr* expression = item.GetExpression().get();
    const SQLVTSCValueExpr* operand = nullptr;
    if (expression->IsSetFuncSpec())
        operand = static_cast<SQLVTSCSetFuncSpec*>(expression)->GetArgument();
    else if (expression->IsSubstrOrIndexing())
        operand = &static_cast<SQLVTSCSubstrOrIndexing*>(expression)->GetOperand();
    // The operand is still null here for COUNT(*), which has no argument, and for expressions of
    // other kinds.
    if (operand == nullptr || !operand->IsIdentifier()) return nullptr;
    return &static_cast<const SQLVTSCIdentifier*>(operand)->GetQualifier();
}

// kNone builds no group node; kKept and kTentative both build one and differ in the flag passed to
// it.
enum class Grouping { kNone, kKept, kTentative };

// Decides the grouping and may extend `having`, so it must run before `having` is used. For
// example, a top-level query outside ANSI mode with a value set function and no HAVING gets
// COUNT(*) > 0 and so becomes kKept; in a subquery nothing is added, and a set function without
// HAVING gives kTentative.
Grouping grouping_of(const SQLVTSelectList& list, const SQLVTGroupByList* group_by, SQLVTSCSearchCondPtr& having) {
    const SQLParseState& state = sql_parse_state();
    if (group_by != nullptr) return Grouping::kKept;
    bool top_level = state.subquery_level == 1;
    if ((state.flags & kParseAnsi) == 0 && list.hasValueSetFunction != 0 && top_level)
        having = and_of(std::move(having), some_rows());
    // Tests `having` after the step above may have filled it. A HAVING that is not null therefore
    // never ends in kNone, which the caller relies on.
    if (having != nullptr || (top_level && list.hasSetFunction != 0)) return Grouping::kKept;
    if (list.hasSetFunction != 0) return Grouping::kTentative;
    return Grouping::kNone;
}

// Moves the join's own cursor, which stands at the end afterwards. Derived tables are passed over
// before their node is asked about FOR UPDATE.
void refuse_update_in_grouped_query(SQLVTMultiJoin& from) {
    for (from.FirstVisibleTable(); !from.AtEndOfTables(); from.NextTable()) {
        SQLPTTable& table = *from.CurrentTable();
        if (!table.IsBaseTable() || !table.GetNode()->IsForUpdate()) continue;
        throw SQLExSyntaxError("42I57", "Table '" + table.CurrentTableName() + "' selected for update in grouped query",
                               table.GetPosition());
    }
}

}  // namespace

// The lookup comes first, so naming a table repeatedly adds it once. Only the error for an unknown
// table is swallowed; any other exception reaches the caller.
void sql_add_table_by_name(std::string_view name, SQLVTMultiJoin& from, SQLVTreeData& data) {
    if (from.FindTableByName(name)) return;
    std::unique_ptr<SQLVTTable> table;
    try {
        table = std::make_unique<SQLVTTable>(std::string(name), std::nullopt);
    } catch (const SQLSchemaExNotExists&) {
        return;
    }
    // The tree data gets the table by reference before ownership moves into the join; moving the
    // pointer leaves the object at the same address.
    data.AddTable(*table);
    data.NewTableParameter(*table);
    from.AddTable(std::make_unique<SQLPTTable>(std::move(table), false), false);
}

void sql_add_refers_to_tables(SQLVTMultiJoin& from, const pSQLVTSCSearchCondList& references, SQLVTreeData& data) {
    for (const SQLVTSCSearchCondPtr& reference : references) {
        // The cast is unchecked: each entry of the list must be a REFERS TO predicate.
        const SQLVTSCIdentifier& target = static_cast<const SQLVTSCRefers&>(*reference).GetTarget();
        sql_add_table_by_name(target.HasQualifier() ? target.GetQualifier() : target.GetText(), from, data);
    }
}

void sql_add_select_list_tables(SQLVTMultiJoin& from, SQLVTSelectList& list, SQLVTreeData& data) {
    for (std::unique_ptr<SQLVTSelectItem>& item : list.GetItems()) {
        const std::string* qualifier = item_qualifier(*item);
        if (qualifier != nullptr && !qualifier->empty()) sql_add_table_by_name(*qualifier, from, data);
    }
}

SQLVTNodePtr sql_make_query_specification(int32_t distinct, int32_t for_update, std::unique_ptr<SQLVTSelectList> list,
                                          std::unique_ptr<SQLVTMultiJoin> from, SQLVTSCSearchCondPtr where,
                                          std::unique_ptr<SQLVTGroupByList> group_by, SQLVTSCSearchCondPtr having,
                                          std::unique_ptr<SQLVTHints> hints) {
    const SQLParseState& state = sql_parse_state();
    // A missing FROM clause becomes an empty join, so the steps below can work on it without null
    // tests.
    if (from == nullptr) from = std::make_unique<SQLVTMultiJoin>();
    if (where != nullptr) {
        SQLVTReferCollector refers;
        // Takes the REFERS TO conjuncts out of `where` itself, which is why `where` is tested
        // again before a filter is built from it.
        sql_extract_refers(where, refers);
        pSQLVTSCSearchCondList references;
        for (SQLVTSCSearchCondPtr& refer : refers) references.push_back(std::move(refer));
        from->SetReferences(std::move(references));
    }
    if ((state.flags & kParseImplicitFrom) != 0) {
        sql_add_select_list_tables(*from, *list, *state.tree_data);
        if (from->HasReferences()) sql_add_refers_to_tables(*from, from->GetReferences(), *state.tree_data);
        if (from->GetNumTables() == 0) throw SQLExSyntaxError("42I60", "FROM clause is missing", 0);
    }
    // Comes after the implicit tables have joined, so that they are present when the FROM clause
    // is marked, and before the check on grouped queries that looks for the mark.
    if (for_update != 0) from->SetForUpdate();
    // Keeps access to the join once the chain owns it; the join lives on inside the chain, so the
    // reference stays valid.
    SQLVTMultiJoin& tables = *from;
    SQLVTNodePtr chain = std::move(from);
    if (where != nullptr) chain = std::make_unique<SQLVTFilter>(std::move(chain), std::move(where));
    Grouping grouping = grouping_of(*list, group_by.get(), having);
    if (grouping != Grouping::kNone) {
        // `group_by` may be null here, when a set function or HAVING alone caused the grouping.
        chain = std::make_unique<SQLVTGroup>(std::move(chain), std::move(group_by), grouping == Grouping::kKept);
        refuse_update_in_grouped_query(tables);
        // The filter sits above the group node because HAVING judges groups, not input rows.
        // Skipping this whole block without grouping loses no condition, since a HAVING always
        // forces grouping.
        if (having != nullptr) {
            SQLVTReferCollector refers;
            sql_extract_refers(having, refers);
            if (!refers.empty()) refers.front()->RaiseSyntaxError("42I33", "REFERS TO predicate in HAVING clause");
            chain = std::make_unique<SQLVTFilter>(std::move(chain), std::move(having));
        }
    }
    auto projection = std::make_unique<SQLVTProject>(std::move(chain), std::move(list), distinct);
    sql_apply_hints(*projection, std::move(hints));
    return projection;
}

// With all options the result is clear-unreferenced over prepare over sort over query. The hints
// are applied last and so land on whichever node ended up on top.
SQLVTNodePtr sql_make_query_statement(SQLVTNodePtr query, std::unique_ptr<SQLVTSortSpecList> order, int32_t prepared,
                                      std::unique_ptr<SQLVTHints> hints) {
    if (order != nullptr) query = std::make_unique<SQLVTSort>(std::move(query), std::move(order));
    if (prepared != 0) query = std::make_unique<SQLVTPrepare>(std::move(query));
    if ((sql_parse_state().flags & kParseClearUnref) != 0) query = std::make_unique<SQLVTClearUnref>(std::move(query));
    sql_apply_hints(*query, std::move(hints));
    return query;
}

// Index hints are handed down before the statement hints are released to the node. An empty index
// hint list is not passed to the tables.
void sql_apply_hints(SQLVTNode& node, std::unique_ptr<SQLVTHints> hints) {
    if (hints == nullptr) return;
    if (!hints->GetIndexHints().empty()) node.SetIndexHintsOnTables(hints->GetIndexHints());
    node.SetHints(hints->ReleaseHints());
}

namespace {

/// Refuses a REFERS TO predicate in the WHERE clause of a DELETE or UPDATE.
void refuse_refers(SQLVTSCSearchCondPtr& where, const char* state, const char* message) {
    // When nothing is collected `where` is left for the caller to use; otherwise the first
    // predicate collected raises the error and so supplies its line.
    if (where == nullptr) return;
    SQLVTReferCollector refers;
    sql_extract_refers(where, refers);
    if (!refers.empty()) refers.front()->RaiseSyntaxError(state, message);
}

}  // namespace

// The check needs `where` before it moves into the node. A null `where` passes and reaches the
// node as null.
SQLVTNodePtr sql_make_delete(std::unique_ptr<SQLVTTable> table, SQLVTSCSearchCondPtr where) {
    refuse_refers(where, "42I61", "REFERS TO predicate in WHERE clause of DELETE statement");
    return std::make_unique<SQLVTDelete>(std::move(table), std::move(where));
}

SQLVTNodePtr sql_make_update(std::unique_ptr<SQLVTTable> table, std::unique_ptr<SQLVTSetClauseList> set_clauses,
                             SQLVTSCSearchCondPtr where) {
    refuse_refers(where, "42I62", "REFERS TO predicate in WHERE clause of UPDATE statement");
    return std::make_unique<SQLVTUpdate>(std::move(table), std::move(set_clauses), std::move(where));
}

}  // namespace tarv
