/*
 * Holds the items of a FROM clause while the statement is parsed, then replaces itself by a tree
 * of joins when names are mapped. AddTable numbers the columns across the items and watches for
 * repeated names. The lookups, the index hints and the scope level all walk the tables through one
 * shared cursor, made of `position` and each item's own cursor, so one walk must end before
 * another starts. Mapping builds the tree, reports the tables and columns used, and destroys the
 * node last.
 */
#include "sql/plan/nodes/multi_join.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/plan/conditions/refers.h"
#include "sql/plan/nodes/join.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/parse/table_scope.h"
#include "sql/plan/usage_reports.h"

namespace tarv {

namespace {

// The results do not follow the order of the modes: kUnrefClearUnref gives 3 and kUnrefSet gives
// 2. An unknown mode stops the engine.
int32_t null_kind_of_unref_mode(int32_t mode) {
    switch (mode) {
        case SQLPTTable::kUnrefNone:
        case SQLPTTable::kUnrefSkip: return 0;
        case SQLPTTable::kUnrefClear: return 1;
        case SQLPTTable::kUnrefClearUnref: return 3;
        case SQLPTTable::kUnrefSet: return 2;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected unrefMode %d", static_cast<int>(mode));
    }
}

}  // namespace

SQLVTMultiJoin::SQLVTMultiJoin() = default;

// Clears the tables before the references; the default order would destroy the references first,
// as they are declared later.
SQLVTMultiJoin::~SQLVTMultiJoin() {
    tables.clear();
    references.clear();
}

SQLVTNode* SQLVTMultiJoin::BuildRetryFilter(SQLVTreeData&, int32_t, SQLRetrySpecList&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTMultiJoin::BuildRetryFilter() called");
}

// With no items, `position` 0 already equals the size, so the walk is at its end at once.
void SQLVTMultiJoin::Start(bool skip) {
    skip_hidden = skip;
    position = 0;
    if (!tables.empty()) tables.front()->FirstTable(skip_hidden);
    Settle();
}

// Keeps the rule that the cursor stands on a table or at the end of all items. An item that has
// nothing to offer is passed over: if the second of three items ends at once, `position` goes from
// 0 to 2. Each item must get FirstTable before its end can be tested.
void SQLVTMultiJoin::Settle() {
    while (position < static_cast<int32_t>(tables.size()) && tables[static_cast<size_t>(position)]->AtEndOfTables()) {
        ++position;
        if (position < static_cast<int32_t>(tables.size()))
            tables[static_cast<size_t>(position)]->FirstTable(skip_hidden);
    }
}

void SQLVTMultiJoin::FirstTable() {
    Start(false);
}

void SQLVTMultiJoin::FirstVisibleTable() {
    Start(true);
}

// Must not be called at the end, because `position` is then no valid index.
void SQLVTMultiJoin::NextTable() {
    tables[static_cast<size_t>(position)]->NextTable();
    Settle();
}

bool SQLVTMultiJoin::FindTableByName(std::string_view name) {
    for (FirstVisibleTable(); !AtEndOfTables(); NextTable())
        if (CurrentTable()->GetName() == name) return true;
    return false;
}

// Walks the items directly and leaves `position` alone, but it does move the items' own cursors,
// so it must not be called in the middle of a walk. Hidden tables count too.
bool SQLVTMultiJoin::IsForUpdate() const {
    if (for_update) return true;
    for (const SQLPTTableReferencePtr& item : tables) {
        for (item->FirstTable(false); !item->AtEndOfTables(); item->NextTable())
            if (item->CurrentTable()->IsForUpdate()) return true;
    }
    return false;
}

int32_t SQLVTMultiJoin::AddTable(SQLPTTableReferencePtr item, bool check) {
    // Runs before the item joins `tables`, so it cannot be found as its own duplicate. Once a
    // duplicate is known, later items are no longer searched.
    if (duplicate == nullptr) {
        duplicate = item->FindNameInMultiJoin(*this);
        if (duplicate == nullptr) duplicate = item->GetDuplicate();
    }
    if (duplicate != nullptr && check && duplicate->IsBaseTable() && item->IsTable()) {
        SQLPTTable& added = *item->AsTable();
        for (const SQLPTTableReferencePtr& earlier : tables) {
            if (!earlier->IsTable() || !earlier->IsBaseTable()) continue;
            SQLPTTable& table = *earlier->AsTable();
            // Both names must match. With `check`, a second "customers c" is dropped and the
            // duplicate forgotten, whereas "orders c" after "customers c" is kept and the
            // duplicate stays on record.
            if (table.GetName() == added.GetName() && table.GetTableName() == added.GetTableName()) {
                duplicate = nullptr;
                return -1;
            }
        }
    }
    // Covers items added after SetForUpdate, which marks only the tables present when it runs.
    if (for_update) item->SetForUpdate();
    // Each item starts where the one before it ended: if the first answers 3, the second numbers
    // its columns from 3.
    column_count = item->AssignColumns(column_count);
    tables.push_back(std::move(item));
    return static_cast<int32_t>(tables.size()) - 1;
}

void SQLVTMultiJoin::SetForUpdate() {
    for (FirstVisibleTable(); !AtEndOfTables(); NextTable())
        if (CurrentTable()->IsBaseTable()) CurrentTable()->SetTableForUpdate();
    for_update = true;
}

// An empty list still sets the flag, so the dump shows the heading, but HasReferences stays false
// and mapping builds a cross join.
void SQLVTMultiJoin::SetReferences(pSQLVTSCSearchCondList predicates) {
    references = std::move(predicates);
    has_references = true;
}

// Hints are matched by GetName, not GetTableName. They are applied one by one, so those before a
// failing hint have already reached their tables.
void SQLVTMultiJoin::SetIndexHintsOnTables(SQLVTIndexHintList& hints) {
    for (SQLVTIndexHint& hint : hints) {
        SQLVTTable* table = nullptr;
        for (FirstVisibleTable(); !AtEndOfTables() && table == nullptr; NextTable())
            if (CurrentTable()->IsBaseTable() && CurrentTable()->GetName() == hint.GetTableName())
                table = CurrentTable()->GetBaseTable();
        if (table == nullptr) hint.RaiseSyntaxError("42I04", "Unknown table '" + hint.GetTableName() + "'");
        try {
            table->SetIndexHint(hint.ReleaseHint());
        } catch (const SQLException& error) {
            hint.RaiseSyntaxError(error.GetSQLState(), error.GetMessage());
        }
    }
}

void SQLVTMultiJoin::PushScopeLevel(SQLVTScopeStack& scopes, bool all_tables, bool unref) {
    auto level = std::make_unique<SQLVTTableScopeLevel>(true);
    for (Start(!all_tables); !AtEndOfTables(); NextTable()) {
        SQLPTTable& table = *CurrentTable();
        // Without `unref` the null kind is 0 for every table, while the null reference is passed
        // on either way.
        level->AddTable({.table = table.GetBaseTable(),
                         .first_column = table.GetFirstColumn(),
                         .null_kind = unref ? null_kind_of_unref_mode(table.unref_mode) : 0,
                         .null_reference = table.clear_unref_key});
    }
    scopes.Push(std::move(level));
}

// Builds a left-deep tree: items a, b and c become ((a, b), c), joined without conditions. The
// scope levels are paired in the same shape, so that scope and tree agree.
SQLVTNodePtr SQLVTMultiJoin::BuildCrossJoin(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                            const SQLWhereUsedHook* hook) {
    SQLVTNodePtr result;
    SQLVTScopeLevelPtr scope;
    int32_t next_column = 0;
    for (SQLPTTableReferencePtr& item : tables) {
        SQLVTNodePtr node = item->AnalyzeCompnrJoin(scopes, data, flags, hook);
        // AnalyzeCompnrJoin leaves the item's level on the stack. Taking it off at once keeps it
        // out of the next item's analysis; the combined level goes back after the loop.
        SQLVTScopeLevelPtr level = scopes.Pop();
        if (result == nullptr) {
            result = std::move(node);
            scope = std::move(level);
        } else {
            result = std::make_unique<SQLVTJoin>(SQLVTJoin::kInner, std::move(result), std::move(node), nullptr);
            scope = std::make_unique<SQLVTPairScopeLevel>(std::move(scope), std::move(level));
        }
        next_column = item->AssignColumns(next_column);
    }
    scopes.Push(std::move(scope));
    return result;
}

SQLVTNodePtr SQLVTMultiJoin::MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                                 uint32_t flags, const SQLWhereUsedHook* hook) {
    SQLVTNodePtr result =
        HasReferences() ? BuildReferenceJoin(scopes, data, flags, hook) : BuildCrossJoin(scopes, data, flags, hook);
    // Must come before the reset, since it reads the tables and references that die with this
    // node.
    ReportUse(hook);
    // `self` owns this object, so no member may be touched from here on; `result` is a local and
    // survives.
    self.reset();
    return result;
}

void SQLVTMultiJoin::ReportUse(const SQLWhereUsedHook* hook) {
    if (hook == nullptr) return;
    for (FirstTable(); !AtEndOfTables(); NextTable())
        if (CurrentTable()->IsBaseTable()) sql_report_table(hook, CurrentTable()->GetTableName());
    for (const SQLVTSCSearchCondPtr& reference : references) {
        // The cast is unchecked: every entry in `references` must be a SQLVTSCRefers.
        const auto& predicate = static_cast<const SQLVTSCRefers&>(*reference);
        if (const SQLVTSCIdentifier* from = predicate.GetForeignKey()) {
            sql_report_table(hook, from->GetQualifier());
            sql_report_column_expanded(hook, from->GetQualifier(), from->GetName());
        }
        const SQLVTSCIdentifier& to = predicate.GetTarget();
        // The target's qualifier is a name from this FROM clause and has to be translated into the
        // table's own name. A target without a qualifier, or with one that no visible table bears,
        // is not reported.
        if (to.HasQualifier()) {
            const int32_t table = FindVisibleTableIndex(to.GetQualifier());
            if (table != -1) sql_report_column_expanded(hook, TableAt(table).GetTableName(), to.GetName());
        }
        if (const SQLVTSCReferencePath* path = predicate.GetPath())
            for (const std::unique_ptr<SQLVTSCIdentifier>& element : *path)
                sql_report_column_expanded(hook, element->GetQualifier(), element->GetName());
    }
}

void SQLVTMultiJoin::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "VTMultiJoin(" << sql_indent << sql_endl << "ForUpdate: " << for_update << sql_endl;
    if (tracing) log << "TableReferences:" << sql_endl << sql_indent;
    for (const SQLPTTableReferencePtr& item : tables) item->Dump();
    if (tracing) log << sql_unindent;
    if (has_references) {
        if (tracing) log << "References:" << sql_endl << sql_indent;
        for (const SQLVTSCSearchCondPtr& predicate : references) predicate->Dump();
        if (tracing) log << sql_unindent;
    }
    if (tracing) log << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
