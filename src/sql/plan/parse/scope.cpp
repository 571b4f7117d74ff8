/*
 * Resolves names by asking a stack of scope levels from the innermost to the outermost and
 * reporting the distance of the one that answers. Levels raise syntax errors without a line, and
 * the stack's column lookup raises them again with the identifier's. A column level answers from
 * its select items and passes to its inner level only to find combined columns, whose children it
 * renumbers. Taking the top level or popping needs a stack that is not empty.
 */
#include "sql/plan/parse/scope.h"

#include "sql/base/exceptions.h"
#include "sql/plan/expressions/value_expr.h"

namespace tarv {

void sql_raise_ambiguous_column(std::string_view qualifier, std::string_view name) {
    std::string message = "Ambiguous column reference '";
    if (!qualifier.empty()) message.append(qualifier).append(".");
    message.append(name).append("'");
    throw SQLExSyntaxError("42I02", std::move(message), 0);
}

// Both paths raise an error. COUNT(*) has no argument that could supply a line, hence the 0.
void SQLVTScopeLevel::AddSetFunction(const std::shared_ptr<SQLVTSCValueExpr>& argument, int32_t, SQLVTColumnRefInfo&) {
    if (argument != nullptr)
        argument->RaiseSyntaxError("42I21", "Aggregate function cannot be applied to a non grouped query'");
    throw SQLExSyntaxError("42I21", "COUNT(*) cannot be applied to a non grouped query'", 0);
}

// The level is moved out before its slot is removed, since pop_back would otherwise destroy it.
SQLVTScopeLevelPtr SQLVTScopeStack::Pop() {
    SQLVTScopeLevelPtr level = std::move(levels.back());
    levels.pop_back();
    return level;
}

bool SQLVTScopeStack::ResolvePass(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info,
                                  bool in_set_function, int32_t line) {
    int32_t innermost = Count() - 1;
    for (int32_t index = innermost; index >= 0; --index) {
        SQLVTScopeLevel& level = *levels[static_cast<size_t>(index)];
        bool found = false;
        try {
            found = in_set_function ? level.ResolveSetFunctionColumn(qualifier, name, info)
                                    : level.ResolveColumn(qualifier, name, info);
        } catch (const SQLExSyntaxError& error) {
            // Rebuilds the error with the same state and message but the real line. It also ends
            // the search, so an ambiguity in an inner level is not hidden by a match further out.
            throw SQLExSyntaxError(error.GetSQLState(), error.GetMessage(), line);
        }
        if (found) {
            // Zero or negative: with three levels, a match at index 0 gives 0 - 2 = -2.
            info.levels_out = index - innermost;
            return true;
        }
    }
    return false;
}

bool SQLVTScopeStack::ResolveColumn(const SQLVTIdentifierName& name, SQLVTColumnRefInfo& info, bool in_set_function) {
    // The split reading is tried on all levels before the full text is tried on any. For the word
    // "a.b", column b of a in an outer level therefore wins over a column named "a.b" in the
    // innermost one.
    if (ResolvePass(name.qualifier, name.column, info, in_set_function, name.line)) return true;
    if (name.separate_parts) return false;
    return ResolvePass({}, name.text, info, in_set_function, name.line);
}

bool SQLVTScopeStack::FindTable(std::string_view correlation_name, SQLVTTableInfo& info) {
    int32_t innermost = Count() - 1;
    for (int32_t index = innermost; index >= 0; --index) {
        if (levels[static_cast<size_t>(index)]->GetTableInfo(correlation_name, info)) {
            info.levels_out = index - innermost;
            return true;
        }
    }
    return false;
}

void SQLVTScopeStack::AddSetFunction(const std::shared_ptr<SQLVTSCValueExpr>& argument, int32_t kind,
                                     SQLVTColumnRefInfo& info) {
    // A set function is registered with the innermost level and nowhere further out, so the
    // distance is fixed at 0.
    Top().AddSetFunction(argument, kind, info);
    info.levels_out = 0;
}

ColumnDescriptor* SQLVTScopeStack::GetColumnDescriptor(int32_t levels_out, int32_t column) {
    // Undoes the subtraction made by the lookups: with three levels, -2 gives 3 - 1 - 2 = index 0.
    // The index is not checked, so `levels_out` must lie between 1 - Count() and 0.
    return levels[static_cast<size_t>(Count() - 1 + levels_out)]->GetColumnDescriptor(column);
}

// Without an inner level, as for this constructor, no combined column is ever found.
SQLVTColumnScopeLevel::SQLVTColumnScopeLevel(std::vector<SQLVTColumnInfo> columns) : columns(std::move(columns)) {}

SQLVTColumnScopeLevel::SQLVTColumnScopeLevel(std::vector<SQLVTColumnInfo> columns, SQLVTScopeLevelPtr inner,
                                             std::vector<int32_t> inner_map)
    : columns(std::move(columns)), inner(std::move(inner)), inner_map(std::move(inner_map)) {}

ColumnDescriptor* SQLVTColumnScopeLevel::GetColumnDescriptor(int32_t column) {
    // Points into this level's own vector, so the descriptor is valid only as long as the level
    // exists. A column out of range throws std::out_of_range.
    return &columns.at(static_cast<size_t>(column)).descriptor;
}

// Leaves `levels_out` alone, as the stack sets it. `in_base_table` is 0 even when a source table
// is known, because the answer comes from a select item.
void SQLVTColumnScopeLevel::GetColumnInfoByPos(int32_t column, SQLVTColumnRefInfo& info) {
    SQLVTColumnInfo& selected = columns.at(static_cast<size_t>(column));
    info.kind = SQLVTColumnRefInfo::kOrdinary;
    info.column = column;
    info.correlation_name = selected.correlation_name;
    info.descriptor = &selected.descriptor;
    info.compnr_tables = selected.compnr_tables;
    info.source_table = selected.source_table;
    info.source_table_name = selected.source_table_name;
    info.source_column = selected.source_column;
    info.in_base_table = 0;
    info.null_kind = selected.null_kind;
    info.null_reference = selected.null_reference;
}

bool SQLVTColumnScopeLevel::ResolveColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) {
    if (columns.empty()) return ResolveCombinedColumn(qualifier, name, info);
    const SQLVTColumnInfo* recorded = nullptr;
    // Runs through all items instead of stopping at the first match, to notice duplicates. With
    // a.x and b.x selected, plain x is ambiguous while b.x finds the second; an empty qualifier
    // matches every correlation name.
    for (int32_t position = 0; position < GetNumCols(); ++position) {
        const SQLVTColumnInfo& column = columns[static_cast<size_t>(position)];
        if (!qualifier.empty() && column.correlation_name != qualifier) continue;
        if (column.descriptor.name != name) continue;
        // The same column of the same table selected twice under one correlation name is no ambiguity; the tables
        // are compared by their names.
        if (recorded != nullptr &&
            (column.correlation_name.empty() || column.correlation_name != recorded->correlation_name ||
             column.source_table == nullptr || recorded->source_table == nullptr ||
             column.source_table_name != recorded->source_table_name || column.source_column.empty() ||
             column.source_column != recorded->source_column))
            sql_raise_ambiguous_column(qualifier, name);
        recorded = &column;
        GetColumnInfoByPos(position, info);
    }
    if (recorded == nullptr) return ResolveCombinedColumn(qualifier, name, info);
    // The name must not also denote a combined column. The scratch result keeps this test from
    // overwriting the ordinary column already in `info`.
    SQLVTColumnRefInfo scratch;
    if (ResolveCombinedColumn(qualifier, name, scratch)) sql_raise_ambiguous_column(qualifier, name);
    return true;
}

void SQLVTColumnScopeLevel::GetColumnNullSpec(int32_t column, int32_t& null_kind,
                                              SQLVTClearUnrefKeyRef& null_reference) {
    const SQLVTColumnInfo& selected = columns.at(static_cast<size_t>(column));
    null_kind = selected.null_kind;
    null_reference = selected.null_reference;
}

bool SQLVTColumnScopeLevel::ResolveCombinedColumn(std::string_view qualifier, std::string_view name,
                                                  SQLVTColumnRefInfo& info) {
    if (inner == nullptr || !inner->ResolveCombinedColumn(qualifier, name, info)) return false;
    // Translates the children from inner to output numbering. With the map {1, -1, 0}, children
    // {0, 2} become {1, 0}, while {0, 1} fails because inner column 1 is not selected plainly. On
    // failure the children are already partly rewritten, so `info` means nothing after a false
    // result.
    for (int32_t& child : info.children) {
        child =
            child >= 0 && child < static_cast<int32_t>(inner_map.size()) ? inner_map[static_cast<size_t>(child)] : -1;
        if (child < 0) return false;
    }
    return true;
}

// A column level holds no tables, and being asked for one counts as an internal error, not as "not
// found". A table search through the stack must therefore find its answer before it reaches such a
// level.
bool SQLVTColumnScopeLevel::GetTableInfo(std::string_view, SQLVTTableInfo&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTColumnScopeLevel::GetTableInfo() called");
}

void SQLVTColumnScopeLevel::GetTableInfoByPos(int32_t, SQLVTTableInfo&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTColumnScopeLevel::GetTableInfoByPos() called");
}

}  // namespace tarv
