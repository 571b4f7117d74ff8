/*
 * Searches and prepares the tables of a FROM clause. The name searches run on the iteration
 * methods that an item supplies, and a single table implements these with one flag. Column ranges
 * are handed out by passing the end of one item as the start of the next. Analysis then moves the
 * plan node out to the caller while the item keeps a plain pointer to it, so name and table
 * lookups still work as long as the new owner keeps the node alive.
 */
#include "sql/plan/parse/table_reference.h"

#include "sql/base/logger.h"
#include "sql/plan/nodes/multi_compnr_union.h"
#include "sql/plan/nodes/multi_join.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/parse/table_scope.h"

namespace tarv {

namespace {

// The bits that a derived table's plan keeps of its FROM clause's mapping flags.
constexpr uint32_t kDerivedTableFlags = 0x718;

}  // namespace

// Restarts the iteration of `other` for each own table. An item has a single cursor, so `other`
// must be a different item; on a match both cursors stay where they stopped.
SQLPTTable* SQLPTTableReference::FindCommonName(SQLPTTableReference& other) {
    for (FirstTable(true); !AtEndOfTables(); NextTable()) {
        const std::string name = CurrentTableName();
        for (other.FirstTable(true); !other.AtEndOfTables(); other.NextTable())
            if (other.CurrentTableName() == name) return CurrentTable();
    }
    return nullptr;
}

SQLPTTable* SQLPTTableReference::FindNameInMultiJoin(SQLVTMultiJoin& multijoin) {
    for (FirstTable(true); !AtEndOfTables(); NextTable())
        if (multijoin.FindTableByName(CurrentTableName())) return CurrentTable();
    return nullptr;
}

int32_t SQLPTTableReference::HasTableName(const std::string& name) {
    for (FirstTable(true); !AtEndOfTables(); NextTable()) {
        if (CurrentTableName() == name) return 1;
    }
    return 0;
}

void SQLPTTableReference::SetForUpdate() {
    for (FirstTable(false); !AtEndOfTables(); NextTable()) CurrentTable()->SetTableForUpdate();
}

// `owned_node` is declared before `node`, so it is already filled when `node` copies its address.
SQLPTTable::SQLPTTable(std::unique_ptr<SQLVTTable> table, bool hidden)
    : hidden(hidden), is_base_table(true), owned_node(std::move(table)), node(owned_node.get()) {}

SQLPTTable::SQLPTTable(SQLVTNodePtr plan, std::string correlation_name)
    : is_base_table(false),
      owned_node(std::move(plan)),
      node(owned_node.get()),
      correlation_name(std::move(correlation_name)) {}

SQLPTTable::~SQLPTTable() {
    owned_node.reset();
    clear_unref_key.reset();
}

std::string SQLPTTable::GetName() const {
    if (!is_base_table) return correlation_name;
    return GetBaseTable()->GetCorrelationName();
}

std::string SQLPTTable::GetTableName() const {
    return is_base_table ? GetBaseTable()->GetTableName() : std::string();
}

SQLVTTable* SQLPTTable::GetBaseTable() const {
    return is_base_table ? node->AsTable() : nullptr;
}

void SQLPTTable::SetTableForUpdate() {
    if (is_base_table) GetBaseTable()->SetForUpdate();
}

bool SQLPTTable::IsForUpdate() const {
    return is_base_table && GetBaseTable()->IsForUpdate();
}

// With `first` 5 and three columns, the table takes 5 to 7 and the answer is 8.
int32_t SQLPTTable::AssignColumns(int32_t first) {
    first_column = first;
    return first + node->GetNumCols();
}

SQLVTNodePtr SQLPTTable::AnalyzeCompnrJoin(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                           const SQLWhereUsedHook* hook) {
    if (is_base_table) {
        // Ownership passes to the union built next, but `node` still points to the table, which
        // keeps GetBaseTable() usable.
        std::unique_ptr<SQLVTTable> table(owned_node.release()->AsTable());
        SQLVTNodePtr wrapped = std::make_unique<SQLVTMultiCompnrUnion>(std::move(table));
        sql_map_names(wrapped, scopes, data, flags, hook);
        return wrapped;
    }
    SQLVTNodePtr plan = std::move(owned_node);
    sql_map_names(plan, scopes, data, flags & kDerivedTableFlags, hook);
    // Taken again after the mapping, so that it follows a plan whose root node was replaced.
    node = plan.get();
    // The plan's own level must be on top here; it comes off and goes back wrapped, so outer names
    // see only the correlation name.
    SQLVTScopeLevelPtr level = scopes.Pop();
    scopes.Push(std::make_unique<SQLVTDerivedTableScopeLevel>(std::move(level), correlation_name));
    return plan;
}

void SQLPTTable::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) {
        log << "PTTable(" << sql_indent << sql_endl;
        if (is_base_table) log << "IsHidden: " << hidden << sql_endl;
        log << "Correlation name: " << GetName() << sql_endl;
    }
    node->Dump();
    if (tracing) log << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
