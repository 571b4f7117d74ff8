// The scopes against which name mapping resolves the column names of a statement. Every plan node that makes names
// visible pushes a scope level; a node that consumes its children's names pops their levels and pushes its own; an
// identifier asks the stack, which asks the levels from the innermost outwards, so an inner name hides an outer one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/wire/column_descriptor.h"

namespace tarv {

class SQLVTScopeLevel;
class SQLVTSCValueExpr;
class SQLVTTable;
class SQLVTClearUnrefKey;

using SQLVTScopeLevelPtr = std::unique_ptr<SQLVTScopeLevel>;
using SQLVTClearUnrefKeyRef = std::shared_ptr<SQLVTClearUnrefKey>;

/// A column name as the statement wrote it.
struct SQLVTIdentifierName {
    std::string text;       // the whole name, lower-cased
    std::string qualifier;  // empty when there is none
    std::string column;
    /// Written as a qualifier part and a name part or as a single name; clear when read as one dotted word, whose
    /// full text is then also tried as a column name without qualifier.
    bool separate_parts = true;
    int32_t line = 0;
};

/// What a column lookup found.
struct SQLVTColumnRefInfo {
    enum Kind : int32_t { kOrdinary = 0, kCombined = 1 };

    Kind kind = kOrdinary;
    /// In the numbering of the level that answered, adjusted by every pair level on the way out.
    int32_t column = 0;
    /// A combined column's children, in its order.
    std::vector<int32_t> children;
    /// The alias of the providing table or derived table, else its name; the select item's at a column level;
    /// empty for the output of a set function.
    std::string correlation_name;
    /// A combined column's name as found.
    std::string combined_name;
    /// Owned by the level's table or node.
    ColumnDescriptor* descriptor = nullptr;
    /// The tables whose company-number column the reference denotes.
    std::vector<SQLVTTable*> compnr_tables;
    /// The base table that provides the column; null for group outputs and computed select items.
    SQLVTTable* source_table = nullptr;
    /// The source table's dictionary name, for where-used reports.
    std::string source_table_name;
    /// The providing column's name; empty for combined columns, group outputs and computed select items.
    std::string source_column;
    /// 1 when a table level answered with an ordinary or pseudo column.
    int32_t in_base_table = 0;
    /// 0 for the innermost level, -1 for the next one outwards, and so on.
    int32_t levels_out = 0;
    /// 0 never nullified, 1 cleared, 2 set to the unreferenced value, 3 either.
    int32_t null_kind = 0;
    SQLVTClearUnrefKeyRef null_reference;
};

/// What a table lookup found.
struct SQLVTTableInfo {
    SQLVTTable* table = nullptr;               // null for a derived table
    SQLVTScopeLevel* derived_level = nullptr;  // the derived table's level; null for a base table
    int32_t first_column = 0;
    int32_t levels_out = 0;
    int32_t grouped = 0;  // the answer passed through a group level
    int32_t null_kind = 0;
    SQLVTClearUnrefKeyRef null_reference;
};

/// One output column of a column scope level.
struct SQLVTColumnInfo {
    /// For a plain column without alias, the correlation name its lookup gave; else empty.
    std::string correlation_name;
    /// Named by the alias when one is given, else by the column; empty for an unnamed computed item.
    ColumnDescriptor descriptor;
    /// The selected column's number in the inner level; -1 for an outer column and a computed item.
    int32_t inner_column = -1;
    std::vector<SQLVTTable*> compnr_tables;
    SQLVTTable* source_table = nullptr;
    std::string source_table_name;
    std::string source_column;
    int32_t null_kind = 0;
    SQLVTClearUnrefKeyRef null_reference;
};

/// One level of names. Columns are numbered from 0; a pair numbers its left side first. Errors raised here carry
/// line 0: the scope stack gives them the identifier's.
class SQLVTScopeLevel {
public:
    virtual ~SQLVTScopeLevel() = default;

    /// A column named inside a set function's argument.
    virtual bool ResolveSetFunctionColumn(std::string_view qualifier, std::string_view name,
                                          SQLVTColumnRefInfo& info) = 0;
    /// Registers a set function (null argument for COUNT(*)) with the grouping of this level. Without grouping:
    /// 42I21 "Aggregate function cannot be applied to a non grouped query'" at the argument's line, or "COUNT(*)
    /// cannot be applied to a non grouped query'".
    virtual void AddSetFunction(const std::shared_ptr<SQLVTSCValueExpr>& argument, int32_t kind,
                                SQLVTColumnRefInfo& info);
    virtual ColumnDescriptor* GetColumnDescriptor(int32_t column) = 0;
    /// An ordinary column reference; an empty qualifier is none.
    virtual bool ResolveColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) = 0;
    virtual void GetColumnInfoByPos(int32_t column, SQLVTColumnRefInfo& info) = 0;
    virtual void GetColumnNullSpec(int32_t column, int32_t& null_kind, SQLVTClearUnrefKeyRef& null_reference) = 0;
    virtual int32_t GetNumCols() = 0;
    virtual int32_t GetNumTables() = 0;
    virtual bool ResolveCombinedColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) = 0;
    virtual bool GetTableInfo(std::string_view correlation_name, SQLVTTableInfo& info) = 0;
    virtual void GetTableInfoByPos(int32_t table, SQLVTTableInfo& info) = 0;
};

/// The levels of one statement's name mapping, the innermost last. The stack owns its levels; it grows as deep as
/// the statement nests.
class SQLVTScopeStack {
public:
    void Push(SQLVTScopeLevelPtr level) { levels.push_back(std::move(level)); }
    /// The innermost level, handed to the caller.
    SQLVTScopeLevelPtr Pop();
    int32_t Count() const { return static_cast<int32_t>(levels.size()); }
    /// The innermost level; the stack must not be empty.
    SQLVTScopeLevel& Top() { return *levels.back(); }

    /// Asks the levels from the innermost outwards, through their set-function lookup when `in_set_function`;
    /// the first that answers ends the search and its distance goes to `info.levels_out`. When nothing answers and
    /// the name was read as one dotted word, its full text is tried again without qualifier. An SQLExSyntaxError of
    /// a level is raised again with the name's line.
    bool ResolveColumn(const SQLVTIdentifierName& name, SQLVTColumnRefInfo& info, bool in_set_function);
    /// The first level from the innermost outwards that knows the table; its distance goes to `info.levels_out`.
    bool FindTable(std::string_view correlation_name, SQLVTTableInfo& info);
    /// Whether the innermost level holds no tables.
    bool TopCheck() { return Top().GetNumTables() == 0; }
    /// The innermost level's AddSetFunction, with levels out 0.
    void AddSetFunction(const std::shared_ptr<SQLVTSCValueExpr>& argument, int32_t kind, SQLVTColumnRefInfo& info);
    /// The descriptor of `column` of the level `levels_out` (0, -1, ...) from the innermost.
    ColumnDescriptor* GetColumnDescriptor(int32_t levels_out, int32_t column);

    void GetColumnInfoByPos(int32_t column, SQLVTColumnRefInfo& info) { Top().GetColumnInfoByPos(column, info); }
    void GetColumnNullSpec(int32_t column, int32_t& null_kind, SQLVTClearUnrefKeyRef& null_reference) {
        Top().GetColumnNullSpec(column, null_kind, null_reference);
    }
    int32_t GetNumCols() { return Top().GetNumCols(); }
    int32_t GetNumTables() { return Top().GetNumTables(); }
    void GetTableInfoByPos(int32_t table, SQLVTTableInfo& info) { Top().GetTableInfoByPos(table, info); }

private:
    bool ResolvePass(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info, bool in_set_function,
                     int32_t line);

    std::vector<SQLVTScopeLevelPtr> levels;
};

/// The output columns of a projection or a union. A projection's level keeps the level of its input as inner
/// level, with the map from the inner columns to the output columns that select them plainly (-1 for the others);
/// through it only the select list and the inner level's combined columns are visible.
class SQLVTColumnScopeLevel : public SQLVTScopeLevel {
public:
    explicit SQLVTColumnScopeLevel(std::vector<SQLVTColumnInfo> columns);
    SQLVTColumnScopeLevel(std::vector<SQLVTColumnInfo> columns, SQLVTScopeLevelPtr inner,
                          std::vector<int32_t> inner_map);

    const std::vector<SQLVTColumnInfo>& GetColumns() const { return columns; }

    bool ResolveSetFunctionColumn(std::string_view, std::string_view, SQLVTColumnRefInfo&) override { return false; }
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override;
    /// Two select items of one name are ambiguous (42I02) unless both are the same column of the same table under
    /// the same correlation name: then the last is taken.
    bool ResolveColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) override;
    void GetColumnInfoByPos(int32_t column, SQLVTColumnRefInfo& info) override;
    void GetColumnNullSpec(int32_t column, int32_t& null_kind, SQLVTClearUnrefKeyRef& null_reference) override;
    int32_t GetNumCols() override { return static_cast<int32_t>(columns.size()); }
    int32_t GetNumTables() override { return 0; }
    /// The inner level's combined column, when every child of it is selected plainly.
    bool ResolveCombinedColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) override;
    bool GetTableInfo(std::string_view correlation_name, SQLVTTableInfo& info) override;
    void GetTableInfoByPos(int32_t table, SQLVTTableInfo& info) override;

private:
    std::vector<SQLVTColumnInfo> columns;
    SQLVTScopeLevelPtr inner;
    std::vector<int32_t> inner_map;
};

/// 42I02 "Ambiguous column reference '" with "qualifier.name" or the name, and "'", at line 0.
[[noreturn]] void sql_raise_ambiguous_column(std::string_view qualifier, std::string_view name);

}  // namespace tarv
