#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/plan/expressions/value_expr.h"
#include "sql/plan/parse/scope.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/support/sql_settings.h"
#include "sql/wire/column_descriptor.h"

// What the plan-expression tests share: the error an operation raises, the dump it writes, and scope levels over
// tables held in memory, which answer as the table scope levels do.

namespace tarv::test {

/// The SQLSTATE, message and line of the SQLExSyntaxError that `operation` raises; empty when it raises none.
struct RaisedError {
    std::string state;
    std::string message;
    int32_t line = -1;
};

inline RaisedError raised_by(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const SQLExSyntaxError& error) {
        return {error.GetSQLState(), error.GetMessage(), error.GetPosition()};
    }
    return {};
}

/// What `write` puts into the SQL trace while the trace is on.
inline std::string dump_of(const std::function<void()>& write) {
    set_sql_trace(0x1);
    testing::internal::CaptureStderr();
    write();
    std::string written = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    return written;
}

inline std::string dump_of(const SQLVTSCValueExpr& expression) {
    return dump_of([&] { expression.Dump(); });
}

/// One table of a scope level: its dictionary name, correlation name, columns, the position of its company-number
/// column and its combined columns.
struct ScopeTable {
    std::string table_name;
    std::string correlation_name;
    std::vector<ColumnDescriptor> columns;
    int32_t compnr_column = -1;
    std::vector<std::pair<std::string, std::vector<int32_t>>> combined;
};

/// A level over tables in memory, numbered one after the other: a qualified name stops at the first table of that
/// correlation name, an unqualified one that two tables share raises 42I02 with line 0.
class MemoryScopeLevel : public SQLVTScopeLevel {
public:
    explicit MemoryScopeLevel(std::vector<ScopeTable> tables) : tables(std::move(tables)) {}

    bool ResolveSetFunctionColumn(std::string_view qualifier, std::string_view name,
                                  SQLVTColumnRefInfo& info) override {
        ++set_function_lookups;
        return ResolveColumn(qualifier, name, info);
    }

    bool ResolveColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) override {
        bool found = false;
        int32_t first = 0;
        for (ScopeTable& entry : tables) {
            int32_t base = first;
            first += static_cast<int32_t>(entry.columns.size());
            if (!qualifier.empty() && qualifier != entry.correlation_name) continue;
            if (!Match(entry, base, name, info)) continue;
            if (!qualifier.empty()) return true;
            if (found) sql_raise_ambiguous_column(qualifier, name);
            found = true;
        }
        return found;
    }

    ColumnDescriptor* GetColumnDescriptor(int32_t column) override {
        for (ScopeTable& entry : tables) {
            if (column < static_cast<int32_t>(entry.columns.size())) return &entry.columns[column];
            column -= static_cast<int32_t>(entry.columns.size());
        }
        return nullptr;
    }
    void GetColumnInfoByPos(int32_t, SQLVTColumnRefInfo&) override {}
    void GetColumnNullSpec(int32_t, int32_t& null_kind, SQLVTClearUnrefKeyRef&) override { null_kind = 0; }
    int32_t GetNumCols() override {
        int32_t count = 0;
        for (const ScopeTable& entry : tables) count += static_cast<int32_t>(entry.columns.size());
        return count;
    }
    int32_t GetNumTables() override { return static_cast<int32_t>(tables.size()); }
    bool ResolveCombinedColumn(std::string_view, std::string_view, SQLVTColumnRefInfo&) override { return false; }
    bool GetTableInfo(std::string_view, SQLVTTableInfo&) override { return false; }
    void GetTableInfoByPos(int32_t, SQLVTTableInfo&) override {}

    int set_function_lookups = 0;

private:
    static bool Match(ScopeTable& entry, int32_t base, std::string_view name, SQLVTColumnRefInfo& info) {
        for (size_t k = 0; k < entry.columns.size(); ++k) {
            if (entry.columns[k].name != name) continue;
            info = {};
            info.column = base + static_cast<int32_t>(k);
            info.correlation_name = entry.correlation_name;
            info.descriptor = &entry.columns[k];
            // The tables of a company-number column are table nodes, which the reference only carries.
            if (static_cast<int32_t>(k) == entry.compnr_column) info.compnr_tables.push_back(nullptr);
            info.source_table_name = entry.table_name;
            info.source_column = std::string(name);
            info.in_base_table = 1;
            return true;
        }
        for (const auto& [combined_name, children] : entry.combined) {
            if (combined_name != name) continue;
            info = {};
            info.kind = SQLVTColumnRefInfo::kCombined;
            info.correlation_name = entry.correlation_name;
            info.combined_name = combined_name;
            for (int32_t child : children) info.children.push_back(base + child);
            info.source_table_name = entry.table_name;
            return true;
        }
        return false;
    }

    std::vector<ScopeTable> tables;
};

inline ColumnDescriptor column(std::string name, int32_t type, int32_t depth = 1) {
    return ColumnDescriptor(std::move(name), type, kColumnNotNullable, depth);
}

}  // namespace tarv::test
