// The scope levels that the FROM clause pushes: tables, derived tables and pairs of levels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/plan/parse/scope.h"

namespace tarv {

/// One table of a table scope level: its columns start at `first_column`.
struct SQLVTScopeTableEntry {
    SQLVTTable* table = nullptr;
    int32_t first_column = 0;
    int32_t null_kind = 0;
    SQLVTClearUnrefKeyRef null_reference;
};

/// The columns of one or more tables, numbered from each table's first column: the schema columns, the
/// company-number pseudo column and, when visible, the combined columns.
class SQLVTTableScopeLevel : public SQLVTScopeLevel {
public:
    explicit SQLVTTableScopeLevel(bool combined_visible) : combined_visible(combined_visible) {}

    /// Appends the table; the level counts up to the end of its columns.
    void AddTable(SQLVTScopeTableEntry entry);

    /// A column of its own inside a set function: 42I21, since none of its tables is grouped.
    bool ResolveSetFunctionColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override;
    /// A qualified name stops at the first table of that correlation name; an unqualified one found in two tables
    /// is ambiguous (42I02).
    bool ResolveColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) override;
    void GetColumnInfoByPos(int32_t column, SQLVTColumnRefInfo& info) override;
    void GetColumnNullSpec(int32_t column, int32_t& null_kind, SQLVTClearUnrefKeyRef& null_reference) override;
    int32_t GetNumCols() override { return column_count; }
    int32_t GetNumTables() override { return static_cast<int32_t>(tables.size()); }
    bool ResolveCombinedColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) override;
    bool GetTableInfo(std::string_view correlation_name, SQLVTTableInfo& info) override;
    void GetTableInfoByPos(int32_t table, SQLVTTableInfo& info) override;

private:
    bool ResolveInEntry(const SQLVTScopeTableEntry& entry, std::string_view name, SQLVTColumnRefInfo& info);
    bool ResolveCombinedInEntry(const SQLVTScopeTableEntry& entry, std::string_view name, SQLVTColumnRefInfo& info);
    template <class Lookup>
    bool Walk(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info, Lookup lookup);

    std::vector<SQLVTScopeTableEntry> tables;
    int32_t column_count = 0;
    bool combined_visible;
};

/// A derived table in FROM: the select list of its query under its correlation name. Combined columns are not
/// visible through it.
class SQLVTDerivedTableScopeLevel : public SQLVTScopeLevel {
public:
    SQLVTDerivedTableScopeLevel(SQLVTScopeLevelPtr inner, std::string correlation_name)
        : correlation_name(std::move(correlation_name)), inner(std::move(inner)) {}

    bool ResolveSetFunctionColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override { return inner->GetColumnDescriptor(column); }
    bool ResolveColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) override;
    void GetColumnInfoByPos(int32_t column, SQLVTColumnRefInfo& info) override;
    void GetColumnNullSpec(int32_t column, int32_t& null_kind, SQLVTClearUnrefKeyRef& null_reference) override {
        inner->GetColumnNullSpec(column, null_kind, null_reference);
    }
    int32_t GetNumCols() override { return inner->GetNumCols(); }
    int32_t GetNumTables() override { return 1; }
    bool ResolveCombinedColumn(std::string_view, std::string_view, SQLVTColumnRefInfo&) override { return false; }
    bool GetTableInfo(std::string_view correlation_name, SQLVTTableInfo& info) override;
    void GetTableInfoByPos(int32_t table, SQLVTTableInfo& info) override;

private:
    std::string correlation_name;
    SQLVTScopeLevelPtr inner;
};

/// Two levels side by side: the left one's columns and tables first, then the right one's.
class SQLVTPairScopeLevel : public SQLVTScopeLevel {
public:
    SQLVTPairScopeLevel(SQLVTScopeLevelPtr left, SQLVTScopeLevelPtr right);

    /// Asks both sides, either of which may raise 42I21; answers nothing.
    bool ResolveSetFunctionColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override;
    /// Found on both sides is ambiguous (42I02).
    bool ResolveColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) override;
    void GetColumnInfoByPos(int32_t column, SQLVTColumnRefInfo& info) override;
    void GetColumnNullSpec(int32_t column, int32_t& null_kind, SQLVTClearUnrefKeyRef& null_reference) override;
    int32_t GetNumCols() override { return left_columns + right_columns; }
    int32_t GetNumTables() override { return left_tables + right_tables; }
    bool ResolveCombinedColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) override;
    bool GetTableInfo(std::string_view correlation_name, SQLVTTableInfo& info) override;
    void GetTableInfoByPos(int32_t table, SQLVTTableInfo& info) override;

private:
    void ShiftRight(SQLVTColumnRefInfo& info) const;

    SQLVTScopeLevelPtr left;
    SQLVTScopeLevelPtr right;
    int32_t left_columns;
    int32_t right_columns;
    int32_t left_tables;
    int32_t right_tables;
};

/// 42I21 "Aggregate function applied to column '...', which is not a column of a grouped table.".
[[noreturn]] void sql_raise_ungrouped_aggregate(std::string_view qualifier, std::string_view name);

}  // namespace tarv
