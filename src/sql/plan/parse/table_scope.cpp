/*
 * Resolves column and table names against the FROM clause and translates between column
 * numberings. A table level looks names up in its entries and adds each table's first column. A
 * derived-table level asks its inner level without a qualifier and puts its own correlation name
 * on the answer. A pair level asks its two sides, which may be pairs themselves, and shifts what
 * the right side answers by the left side's column count. The shifts add up on the way out, so a
 * caller sees numbers that count from the start of the level it asked.
 */
#include "sql/plan/parse/table_scope.h"

#include "sql/base/exceptions.h"
#include "sql/plan/nodes/table.h"

namespace tarv {

// The qualifier and its dot appear only when a qualifier was written: 'a.b' for qualifier a and
// name b, but 'b' alone without one.
void sql_raise_ungrouped_aggregate(std::string_view qualifier, std::string_view name) {
    std::string text = "Aggregate function applied to column '";
    if (!qualifier.empty()) text.append(qualifier).append(".");
    text.append(name).append("', which is not a column of a grouped table.");
    throw SQLExSyntaxError("42I21", std::move(text), 0);
}

void SQLVTTableScopeLevel::AddTable(SQLVTScopeTableEntry entry) {
    // The count is the furthest column end, not a sum, so a gap between tables counts too. Tables
    // of four columns at 0 and three at 4 give 7. It is read before the entry is moved from.
    column_count = std::max(column_count, entry.first_column + entry.table->GetNumCols());
    tables.push_back(std::move(entry));
}

bool SQLVTTableScopeLevel::ResolveSetFunctionColumn(std::string_view qualifier, std::string_view name,
                                                    SQLVTColumnRefInfo&) {
    SQLVTColumnRefInfo scratch;
    // The match goes to a scratch record, so the caller's `info` stays as it was. An unqualified
    // name found in two tables raises the ambiguity error before this one.
    if (ResolveColumn(qualifier, name, scratch)) sql_raise_ungrouped_aggregate(qualifier, name);
    return false;
}

// Null when the number falls into no table's range, for instance in a gap between two tables.
ColumnDescriptor* SQLVTTableScopeLevel::GetColumnDescriptor(int32_t column) {
    for (const SQLVTScopeTableEntry& entry : tables)
        if (entry.first_column <= column && column < entry.first_column + entry.table->GetNumCols())
            return entry.table->GetColumnDescriptor(column - entry.first_column);
    return nullptr;
}

bool SQLVTTableScopeLevel::ResolveInEntry(const SQLVTScopeTableEntry& entry, std::string_view name,
                                          SQLVTColumnRefInfo& info) {
    SQLVTTable& table = *entry.table;
    int32_t column = table.FindColumnIndex(name);
    // A schema or company-number column wins over a combined column of the same name, which is
    // tried only when the first lookup fails.
    if (column < 0) return combined_visible && ResolveCombinedInEntry(entry, name, info);
    info.kind = SQLVTColumnRefInfo::kOrdinary;
    info.correlation_name = table.GetCorrelationName();
    info.descriptor = table.GetColumnDescriptor(column);
    // The table counts its columns from 0, the level from the table's start: column 2 of a table
    // starting at 5 becomes 7.
    info.column = entry.first_column + column;
    info.compnr_tables.clear();
    if (table.IsCompnrColumn(column)) info.compnr_tables.push_back(&table);
    info.in_base_table = 1;
    info.source_table = &table;
    info.source_table_name = table.GetTableName();
    info.source_column = info.descriptor->name;
    info.null_kind = entry.null_kind;
    info.null_reference = entry.null_reference;
    return true;
}

bool SQLVTTableScopeLevel::ResolveCombinedInEntry(const SQLVTScopeTableEntry& entry, std::string_view name,
                                                  SQLVTColumnRefInfo& info) {
    SQLVTTable& table = *entry.table;
    const std::vector<int32_t>* children = table.GetSchema().FindColumn(name);
    if (children == nullptr) return false;
    info.kind = SQLVTColumnRefInfo::kCombined;
    info.correlation_name = table.GetCorrelationName();
    info.combined_name = std::string(name);
    info.children.clear();
    // The schema's child numbers are relative to the table: children 1 and 2 of a table that
    // starts at 5 become 6 and 7.
    for (int32_t child : *children) info.children.push_back(child + entry.first_column);
    info.compnr_tables.clear();
    info.source_table = &table;
    info.source_table_name = table.GetTableName();
    info.source_column.clear();
    info.null_kind = entry.null_kind;
    info.null_reference = entry.null_reference;
    return true;
}

// Runs one of the two entry lookups over the tables. With a qualifier, the first table of that
// name that has the column ends the search, and a table of that name without it is passed over.
// Without a qualifier the search goes through the remaining tables after a match, since a second
// match is an error.
template <class Lookup>
bool SQLVTTableScopeLevel::Walk(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info,
                                Lookup lookup) {
    bool found = false;
    for (const SQLVTScopeTableEntry& entry : tables) {
        if (!qualifier.empty()) {
            if (entry.table->GetCorrelationName() != qualifier) continue;
            if ((this->*lookup)(entry, name, info)) return true;
            continue;
        }
        SQLVTColumnRefInfo candidate;
        if (!(this->*lookup)(entry, name, candidate)) continue;
        if (found) sql_raise_ambiguous_column(qualifier, name);
        found = true;
        // The candidate is a fresh record, so the caller's `levels_out` is carried over before the
        // whole record is replaced.
        candidate.levels_out = info.levels_out;
        info = std::move(candidate);
    }
    return found;
}

bool SQLVTTableScopeLevel::ResolveColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) {
    return Walk(qualifier, name, info, &SQLVTTableScopeLevel::ResolveInEntry);
}

bool SQLVTTableScopeLevel::ResolveCombinedColumn(std::string_view qualifier, std::string_view name,
                                                 SQLVTColumnRefInfo& info) {
    if (!combined_visible) return false;
    return Walk(qualifier, name, info, &SQLVTTableScopeLevel::ResolveCombinedInEntry);
}

void SQLVTTableScopeLevel::GetColumnInfoByPos(int32_t column, SQLVTColumnRefInfo& info) {
    for (const SQLVTScopeTableEntry& entry : tables) {
        SQLVTTable& table = *entry.table;
        int32_t relative = column - entry.first_column;
        // The range is half open: a table of three columns that starts at 4 answers for 4, 5 and
        // 6.
        if (relative < 0 || relative >= table.GetNumCols()) continue;
        info.kind = SQLVTColumnRefInfo::kOrdinary;
        info.correlation_name = table.GetCorrelationName();
        info.descriptor = table.GetColumnDescriptor(relative);
        info.column = column;
        info.compnr_tables.clear();
        if (table.IsCompnrColumn(relative)) info.compnr_tables.push_back(&table);
        info.source_table = &table;
        info.source_table_name = table.GetTableName();
        info.source_column = info.descriptor->name;
        info.null_kind = entry.null_kind;
        info.null_reference = entry.null_reference;
        return;
    }
    // A number that no table covers is an error of the caller, not a miss to be reported, unlike
    // in GetColumnDescriptor().
    sql_internal_error(__FILE__, __LINE__, "SQLVTTableScopeLevel::GetColumnInfoByPos(): ColumnNr %d not found",
                       static_cast<int>(column));
}

// Must not be reached for plain tables. Their null kind and reference sit in the entry and come
// out through GetColumnInfoByPos().
void SQLVTTableScopeLevel::GetColumnNullSpec(int32_t, int32_t&, SQLVTClearUnrefKeyRef&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTTableScopeLevel::GetColumnNullSpec() called");
}

bool SQLVTTableScopeLevel::GetTableInfo(std::string_view correlation_name, SQLVTTableInfo& info) {
    for (int32_t table = 0; table < GetNumTables(); ++table) {
        if (tables[static_cast<size_t>(table)].table->GetCorrelationName() != correlation_name) continue;
        GetTableInfoByPos(table, info);
        return true;
    }
    return false;
}

void SQLVTTableScopeLevel::GetTableInfoByPos(int32_t table, SQLVTTableInfo& info) {
    // `at` checks the position and throws std::out_of_range for one that is negative or too large.
    const SQLVTScopeTableEntry& entry = tables.at(static_cast<size_t>(table));
    info.table = entry.table;
    info.derived_level = nullptr;
    info.first_column = entry.first_column;
    info.grouped = 0;
    info.null_kind = entry.null_kind;
    info.null_reference = entry.null_reference;
}

bool SQLVTDerivedTableScopeLevel::ResolveSetFunctionColumn(std::string_view qualifier, std::string_view name,
                                                           SQLVTColumnRefInfo&) {
    if (!qualifier.empty() && qualifier != correlation_name) return false;
    SQLVTColumnRefInfo scratch;
    // The qualifier was checked above and is dropped, because the inner level does not know this
    // correlation name.
    if (inner->ResolveColumn({}, name, scratch)) sql_raise_ungrouped_aggregate(qualifier, name);
    return false;
}

bool SQLVTDerivedTableScopeLevel::ResolveColumn(std::string_view qualifier, std::string_view name,
                                                SQLVTColumnRefInfo& info) {
    if (!qualifier.empty() && qualifier != correlation_name) return false;
    SQLVTColumnRefInfo found;
    // The inner level may answer with a combined column, which must not show through a derived
    // table. As the result is still in `found`, a refusal leaves `info` untouched.
    if (!inner->ResolveColumn({}, name, found) || found.kind == SQLVTColumnRefInfo::kCombined) return false;
    found.in_base_table = 0;
    found.correlation_name = correlation_name;
    // Column number, null data and source table pass through unchanged; only the name, the
    // base-table mark and the level distance are set here.
    found.levels_out = info.levels_out;
    info = std::move(found);
    return true;
}

void SQLVTDerivedTableScopeLevel::GetColumnInfoByPos(int32_t column, SQLVTColumnRefInfo& info) {
    inner->GetColumnInfoByPos(column, info);
    info.correlation_name = correlation_name;
    info.in_base_table = 0;
}

bool SQLVTDerivedTableScopeLevel::GetTableInfo(std::string_view name, SQLVTTableInfo& info) {
    if (name != correlation_name) return false;
    GetTableInfoByPos(0, info);
    return true;
}

// The position is ignored because the level counts as one table. It answers with its own address,
// so `info` must not be used after the level is gone. Its first column is 0, which an enclosing
// pair shifts when this is the right side.
void SQLVTDerivedTableScopeLevel::GetTableInfoByPos(int32_t, SQLVTTableInfo& info) {
    info.table = nullptr;
    info.derived_level = this;
    info.first_column = 0;
    info.grouped = 0;
    info.null_kind = 0;
    info.null_reference.reset();
}

SQLVTPairScopeLevel::SQLVTPairScopeLevel(SQLVTScopeLevelPtr left, SQLVTScopeLevelPtr right)
    : left(std::move(left)), right(std::move(right)) {
    // `this->` is needed: the parameters have the same names and were emptied by the moves. The
    // counts are taken once, so a table added to either side later would not be counted and the
    // right side's numbers would be wrong.
    left_columns = this->left->GetNumCols();
    right_columns = this->right->GetNumCols();
    left_tables = this->left->GetNumTables();
    right_tables = this->right->GetNumTables();
}

bool SQLVTPairScopeLevel::ResolveSetFunctionColumn(std::string_view qualifier, std::string_view name,
                                                   SQLVTColumnRefInfo& info) {
    left->ResolveSetFunctionColumn(qualifier, name, info);
    right->ResolveSetFunctionColumn(qualifier, name, info);
    return false;
}

ColumnDescriptor* SQLVTPairScopeLevel::GetColumnDescriptor(int32_t column) {
    if (column < left_columns) return left->GetColumnDescriptor(column);
    return right->GetColumnDescriptor(column - left_columns);
}

// An ordinary column has one number to move, a combined column has its children's. With four
// columns on the left, column 2 becomes 6 and children 0 and 1 become 4 and 5.
void SQLVTPairScopeLevel::ShiftRight(SQLVTColumnRefInfo& info) const {
    if (info.kind == SQLVTColumnRefInfo::kCombined) {
        for (int32_t& child : info.children) child += left_columns;
    } else {
        info.column += left_columns;
    }
}

bool SQLVTPairScopeLevel::ResolveColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) {
    // The right side gets its own record, since the left one writes straight into `info` and both
    // answers must be known before one is chosen.
    SQLVTColumnRefInfo from_right;
    bool on_left = left->ResolveColumn(qualifier, name, info);
    bool on_right = right->ResolveColumn(qualifier, name, from_right);
    if (on_left && on_right) sql_raise_ambiguous_column(qualifier, name);
    if (!on_right) return on_left;
    ShiftRight(from_right);
    // `from_right` started fresh, so the level distance must be copied before `info` is
    // overwritten.
    from_right.levels_out = info.levels_out;
    info = std::move(from_right);
    return true;
}

bool SQLVTPairScopeLevel::ResolveCombinedColumn(std::string_view qualifier, std::string_view name,
                                                SQLVTColumnRefInfo& info) {
    bool on_left = left->ResolveCombinedColumn(qualifier, name, info);
    // A qualified match on the left ends the search, so the same correlation name on the right is
    // not reported as ambiguous. Without a qualifier both sides are compared.
    if (on_left && !qualifier.empty() && info.correlation_name == qualifier) return true;
    SQLVTColumnRefInfo from_right;
    bool on_right = right->ResolveCombinedColumn(qualifier, name, from_right);
    if (on_left && on_right) sql_raise_ambiguous_column(qualifier, name);
    if (!on_right) return on_left;
    ShiftRight(from_right);
    from_right.levels_out = info.levels_out;
    info = std::move(from_right);
    return true;
}

void SQLVTPairScopeLevel::GetColumnInfoByPos(int32_t column, SQLVTColumnRefInfo& info) {
    if (column < left_columns) return left->GetColumnInfoByPos(column, info);
    right->GetColumnInfoByPos(column - left_columns, info);
    // The right side wrote its own relative number. With four columns on the left, column 6 is
    // asked for as 2 and must be reported as 6 again.
    info.column = column;
}

void SQLVTPairScopeLevel::GetColumnNullSpec(int32_t column, int32_t& null_kind, SQLVTClearUnrefKeyRef& null_reference) {
    if (column < left_columns) return left->GetColumnNullSpec(column, null_kind, null_reference);
    right->GetColumnNullSpec(column - left_columns, null_kind, null_reference);
}

// The left side wins when both have the name; unlike for columns, this is no error. Only an answer
// from the right needs its first column shifted.
bool SQLVTPairScopeLevel::GetTableInfo(std::string_view correlation_name, SQLVTTableInfo& info) {
    if (left->GetTableInfo(correlation_name, info)) return true;
    if (!right->GetTableInfo(correlation_name, info)) return false;
    info.first_column += left_columns;
    return true;
}

void SQLVTPairScopeLevel::GetTableInfoByPos(int32_t table, SQLVTTableInfo& info) {
    if (table < left_tables) return left->GetTableInfoByPos(table, info);
    // Tables and columns shift by different counts. With two tables and seven columns on the left,
    // table 2 is the right side's table 0, and its first column 0 becomes 7.
    right->GetTableInfoByPos(table - left_tables, info);
    info.first_column += left_columns;
}

}  // namespace tarv
