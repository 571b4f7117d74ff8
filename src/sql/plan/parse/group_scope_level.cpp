/*
 * Resolves names for a grouped query by asking the input's level first and then translating the
 * answer into the group node's output columns. inner_map, column_count and deferred_column carry
 * the state between calls. Until the group node is known to group, plain columns pass through in
 * input numbering and the latest one is remembered. The first set function turns grouping on, and
 * it fails if such a column was let through before it. From then on ResolveColumn registers each
 * plain column as a grouping column or raises 42I19.
 */
#include "sql/plan/parse/group_scope_level.h"

#include "sql/base/exceptions.h"
#include "sql/plan/expressions/value_expr.h"

namespace tarv {

namespace {

// The name as the messages show it: "T.c" for qualifier "T" and name "c", plain "c" when the
// qualifier is empty.
std::string reference_text(std::string_view qualifier, std::string_view name) {
    std::string text;
    if (!qualifier.empty()) text.append(qualifier).append(".");
    return text.append(name);
}

void grouped_null_kind(int32_t& null_kind) {
    if (null_kind == 3) null_kind = 1;
}

}  // namespace

void sql_raise_not_grouping_column(std::string_view text, int32_t line) {
    throw SQLExSyntaxError("42I19", "Column '" + std::string(text) + "' is not a grouping column", line);
}

SQLVTGroupScopeLevel::SQLVTGroupScopeLevel(SQLVTGrouping& group, SQLVTScopeLevelPtr inner)
    : inner(std::move(inner)), group(&group) {
    // -1 marks an input column that has no output column yet. The parameter inner was moved from
    // in the initializer list, so the member has to be named through this.
    inner_map.assign(static_cast<size_t>(this->inner->GetNumCols()), -1);
    column_count = group.IsGrouping() ? group.GetGroupNumCols() : this->inner->GetNumCols();
}

// Only to be called while deferred_column holds a name, since it is dereferenced unchecked.
void SQLVTGroupScopeLevel::RaiseDeferred(int32_t line) const {
    sql_raise_not_grouping_column(*deferred_column, line);
}

int32_t SQLVTGroupScopeLevel::RegisterGroupingColumn(int32_t column, const std::string& text) {
    if (!group->IsGroupColumn(column)) sql_raise_not_grouping_column(text, 0);
    // An equal spec gives back its existing output column, so naming a grouping column twice is
    // harmless. If input column 5 becomes output 0, inner_map[5] is 0 and later lookups by
    // position find it.
    int32_t output = group->DeriveSetFunctionTypes(SQLVTGroupSpec::GroupingColumn(column));
    if (column >= 0 && column < static_cast<int32_t>(inner_map.size())) inner_map[static_cast<size_t>(column)] = output;
    return output;
}

bool SQLVTGroupScopeLevel::ResolveColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) {
    if (!inner->ResolveColumn(qualifier, name, info)) return false;
    info.in_base_table = 0;
    std::string text = reference_text(qualifier, name);
    if (!group->IsGrouping()) {
        // Whether the query is grouped is still open here, so info keeps the input's column number
        // and only the text is kept for a possible 42I19 later. A second plain column overwrites
        // the first.
        deferred_column = std::move(text);
        return true;
    }
    if (info.kind == SQLVTColumnRefInfo::kCombined) {
        // A combined column has no single input column; each child must itself be a grouping
        // column and is renumbered in place.
        for (int32_t& child : info.children) child = RegisterGroupingColumn(child, text);
    } else {
        info.column = RegisterGroupingColumn(info.column, text);
        info.descriptor = group->GetGroupColumnDescriptor(info.column);
    }
    grouped_null_kind(info.null_kind);
    Refresh();
    return true;
}

bool SQLVTGroupScopeLevel::ResolveSetFunctionColumn(std::string_view qualifier, std::string_view name,
                                                    SQLVTColumnRefInfo& info) {
    if (!inner->ResolveColumn(qualifier, name, info)) return false;
    if (info.kind == SQLVTColumnRefInfo::kCombined)
        throw SQLExSyntaxError("42I20",
                               "Aggregate function on combined column '" + reference_text(qualifier, name) + "'", 0);
    // In SELECT a, SUM(b) without GROUP BY, a was let through and remembered, so resolving b ends
    // here with 42I19 naming a. Otherwise info.column stays in input numbering, because the
    // argument is computed from the input's columns.
    if (deferred_column) RaiseDeferred(0);
    Refresh();
    group->SetGrouping();
    return true;
}

void SQLVTGroupScopeLevel::AddSetFunction(const std::shared_ptr<SQLVTSCValueExpr>& argument, int32_t kind,
                                          SQLVTColumnRefInfo& info) {
    SQLVTGroupSpec spec =
        argument == nullptr ? SQLVTGroupSpec::CountStar() : SQLVTGroupSpec::SetFunction(kind, argument);
    int32_t output = group->DeriveSetFunctionTypes(spec);
    info.kind = SQLVTColumnRefInfo::kOrdinary;
    info.correlation_name.clear();
    info.descriptor = group->GetGroupColumnDescriptor(output);
    info.column = output;
    info.children.clear();
    info.in_base_table = 0;
    info.source_table = nullptr;
    info.source_table_name.clear();
    info.source_column.clear();
    info.null_kind = 1;
    info.null_reference.reset();
    if (deferred_column) RaiseDeferred(argument != nullptr ? argument->lineNumber : 0);
    Refresh();
    group->SetGrouping();
}

void SQLVTGroupScopeLevel::GetColumnInfoByPos(int32_t column, SQLVTColumnRefInfo& info) {
    // Searches inner_map backwards, from output to input column, so that a grouping column keeps
    // the input's name and table details. An output without an entry, such as a set function,
    // falls through to a description with no source table.
    for (size_t input = 0; input < inner_map.size(); ++input) {
        if (inner_map[input] != column) continue;
        inner->GetColumnInfoByPos(static_cast<int32_t>(input), info);
        info.in_base_table = 0;
        info.column = column;
        info.descriptor = group->GetGroupColumnDescriptor(column);
        grouped_null_kind(info.null_kind);
        return;
    }
    info.kind = SQLVTColumnRefInfo::kOrdinary;
    info.column = column;
    info.descriptor = group->GetGroupColumnDescriptor(column);
    info.in_base_table = 0;
    info.source_table = nullptr;
    info.source_table_name.clear();
    info.source_column.clear();
}

void SQLVTGroupScopeLevel::GetColumnNullSpec(int32_t, int32_t&, SQLVTClearUnrefKeyRef&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTGroupScopeLevel::GetColumnNullSpec() called");
}

bool SQLVTGroupScopeLevel::ResolveCombinedColumn(std::string_view qualifier, std::string_view name,
                                                 SQLVTColumnRefInfo& info) {
    // Resolved into a local so that info stays untouched when the answer is false.
    SQLVTColumnRefInfo found;
    if (!inner->ResolveCombinedColumn(qualifier, name, found)) return false;
    for (int32_t& child : found.children) {
        // Looks children up without registering them: with inner_map[2] = 0 and inner_map[7] = -1,
        // a column combined from 2 and 7 is not found.
        child =
            child >= 0 && child < static_cast<int32_t>(inner_map.size()) ? inner_map[static_cast<size_t>(child)] : -1;
        if (child < 0) return false;
    }
    grouped_null_kind(found.null_kind);
    // The caller's levels_out must survive the assignment that follows.
    found.levels_out = info.levels_out;
    info = std::move(found);
    return true;
}

bool SQLVTGroupScopeLevel::GetTableInfo(std::string_view correlation_name, SQLVTTableInfo& info) {
    if (!inner->GetTableInfo(correlation_name, info)) return false;
    info.grouped = 1;
    grouped_null_kind(info.null_kind);
    return true;
}

void SQLVTGroupScopeLevel::GetTableInfoByPos(int32_t table, SQLVTTableInfo& info) {
    inner->GetTableInfoByPos(table, info);
    info.grouped = 1;
}

}  // namespace tarv
