// The scope level through which a grouped query sees its FROM clause: only grouping columns and set functions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/plan/parse/scope.h"

namespace tarv {

class SQLParameter;

/// One output column of a group node: a grouping column, a set function or COUNT(*). A copy shares the argument.
struct SQLVTGroupSpec {
    enum Kind : int32_t { kGroupingColumn = 0, kSetFunction = 1, kCountStar = 2 };

    /// A grouping column: the input column `column`.
    static SQLVTGroupSpec GroupingColumn(int32_t column) { return {.column = column, .kind = kGroupingColumn}; }
    static SQLVTGroupSpec CountStar() { return {.kind = kCountStar}; }
    /// Set function `set_function` (0 MIN, 1 MAX, 2 SUM, 3 AVG, 4 COUNT) of `argument`.
    static SQLVTGroupSpec SetFunction(int32_t set_function, std::shared_ptr<SQLVTSCValueExpr> argument) {
        return {.argument = std::move(argument), .kind = kSetFunction, .set_function = set_function};
    }

    /// Empty for grouping columns and COUNT(*).
    std::shared_ptr<SQLVTSCValueExpr> argument;
    /// The input column of a grouping column; -1 otherwise.
    int32_t column = -1;
    Kind kind = kGroupingColumn;
    int32_t set_function = 0;
    /// The statement's language parameter for a multi-language grouping column; not owned.
    SQLParameter* language = nullptr;
};

/// What the group level asks of its group node.
class SQLVTGrouping {
public:
    virtual ~SQLVTGrouping() = default;

    /// Set when the query is known to be grouped: by a GROUP BY or HAVING clause, a top-level query's set
    /// functions, or a set function that its level has met. A group node whose flag is still clear after mapping
    /// groups nothing and leaves the plan.
    virtual bool IsGrouping() const = 0;
    virtual void SetGrouping() = 0;
    /// Whether the input column `column` is one of the GROUP BY columns.
    virtual bool IsGroupColumn(int32_t column) const = 0;
    /// Registers `spec` and answers its output column; an equal spec already registered gives its column.
    virtual int32_t DeriveSetFunctionTypes(const SQLVTGroupSpec& spec) = 0;
    virtual ColumnDescriptor* GetGroupColumnDescriptor(int32_t column) = 0;
    /// The number of output columns registered so far.
    virtual int32_t GetGroupNumCols() const = 0;
};

/// The level of a group node's input seen through its grouping. While the query is not yet known to be grouped, a
/// plain column is let through in the input's numbering and remembered: a set function met later then refuses it
/// (42I19). Once grouped, a plain column must be a grouping column (42I19) and becomes the group's output column.
/// Set functions register here and take their argument's columns from the input. Owns the input's level.
class SQLVTGroupScopeLevel : public SQLVTScopeLevel {
public:
    SQLVTGroupScopeLevel(SQLVTGrouping& group, SQLVTScopeLevelPtr inner);

    SQLVTScopeLevel& GetInner() { return *inner; }

    /// A column of the input; a combined column raises 42I20, and a plain column remembered earlier 42I19.
    bool ResolveSetFunctionColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) override;
    /// The set function's output column; a plain column remembered earlier raises 42I19 at the argument's line.
    void AddSetFunction(const std::shared_ptr<SQLVTSCValueExpr>& argument, int32_t kind,
                        SQLVTColumnRefInfo& info) override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override { return group->GetGroupColumnDescriptor(column); }
    bool ResolveColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) override;
    void GetColumnInfoByPos(int32_t column, SQLVTColumnRefInfo& info) override;
    void GetColumnNullSpec(int32_t column, int32_t& null_kind, SQLVTClearUnrefKeyRef& null_reference) override;
    int32_t GetNumCols() override { return column_count; }
    int32_t GetNumTables() override { return inner->GetNumTables(); }
    /// The input's combined column, when all its children are output columns already.
    bool ResolveCombinedColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) override;
    bool GetTableInfo(std::string_view correlation_name, SQLVTTableInfo& info) override;
    void GetTableInfoByPos(int32_t table, SQLVTTableInfo& info) override;

private:
    /// The output column of grouping column `column`, registered on first use; 42I19 for another column.
    int32_t RegisterGroupingColumn(int32_t column, const std::string& text);
    void Refresh() { column_count = group->GetGroupNumCols(); }
    [[noreturn]] void RaiseDeferred(int32_t line) const;

    SQLVTScopeLevelPtr inner;
    SQLVTGrouping* group;
    std::vector<int32_t> inner_map;
    int32_t column_count;
    std::optional<std::string> deferred_column;
};

/// 42I19 "Column '" text "' is not a grouping column", at `line`.
[[noreturn]] void sql_raise_not_grouping_column(std::string_view text, int32_t line);

}  // namespace tarv
